// Vibrato: the step of a voice changes at fixed intervals along a 64-tick sine cycle. Steps
// are cached per slot of the cycle once the vibrato sweep is over.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/instruments/fixed_point.h"
#include "engine/synth/resampler.h"

int32_t stepVibrato(const SynthesisState& s, VoiceState& voice, bool backwards) {
    voice.vibratoTick = voice.vibratoTick >= 63 ? 0 : voice.vibratoTick + 1;
    int32_t tick = voice.vibratoTick;
    // Ticks t and 31 - t share a slot, and so do t and 95 - t: the sine has the same value.
    int32_t slot = tick < 16 ? 15 - tick : tick < 48 ? tick - 16 : 79 - tick;
    if (int32_t cached = voice.vibratoSteps[slot]) return backwards ? -cached : cached;

    const PatchSample& sample = *voice.sample;
    int32_t depth = int32_t(sample.vibratoDepth) * 128;
    if (voice.vibratoSweepStep != 0) {
        voice.vibratoSweepLevel += voice.vibratoSweepStep;
        if (voice.vibratoSweepLevel >= 65536)
            voice.vibratoSweepStep = 0;
        else
            depth = (depth * voice.vibratoSweepLevel) >> 16;
    }

    // The unmodulated step, then bent by b / 8192 semitone (at most 255 * 128, just under
    // four semitones).
    double x = double(sample.sampleRate) * double(voice.frequency) /
               (double(sample.rootFreq) * double(s.outputRate)) * 4096.0;
    int32_t b = int32_t(std::sin(2.0 * std::numbers::pi * tick / 64.0) * depth);
    if (b < 0) {
        b = -b;
        x = x / (pitchFineFactors[(b >> 5) & 0xFF] * pitchSemitoneFactors[b >> 13]);
    } else {
        x = x * (pitchFineFactors[(b >> 5) & 0xFF] * pitchSemitoneFactors[b >> 13]);
    }

    int32_t step = nonZeroStep(truncateToInt32(x), false);
    // During a sweep every update computes afresh and advances the sweep.
    if (voice.vibratoSweepStep == 0) voice.vibratoSteps[slot] = step;
    return backwards ? -step : step;
}
