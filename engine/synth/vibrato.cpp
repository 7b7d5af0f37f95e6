// Vibrato: the step of a voice changes at fixed intervals along a 64-tick sine cycle. Steps
// are cached per slot of the cycle once the vibrato sweep is over.
//
// Beside it, the vibrato of the modulation controllers (modulation, channel and key
// pressure): a sine of 5.5 Hz, as deep as the controllers ask, that bends the voice's
// frequency (computeStep) at 64 updates a cycle. Both may bend one voice at once.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/instruments/fixed_point.h"
#include "engine/synth/control_update.h"
#include "engine/synth/resampler.h"

namespace {

// The vibrato's sine at each of its 64 ticks, sin(2 pi tick / 64), filled by the very
// expression the steps were once computed with, so that a step read from it is the same.
const std::array<double, 64> tickSines = [] {
    std::array<double, 64> sines;
    for (int32_t tick = 0; tick < 64; ++tick)
        sines[size_t(tick)] = std::sin(2.0 * std::numbers::pi * tick / 64.0);
    return sines;
}();

// The step of the voice's unbent frequency bent by the patch's vibrato at `tick` with
// `depth` (in 1/8192 semitone at the sine's peak).
int32_t bentStep(const SynthesisState& s, const VoiceState& voice, int32_t tick, int32_t depth) {
    const PatchSample& sample = *voice.sample;
    // The unmodulated step, then bent by b / 8192 semitone (at most 255 * 128, just under
    // four semitones).
    double x = double(sample.sampleRate) * double(voice.frequency) /
               (double(sample.rootFreq) * double(s.outputRate)) * 4096.0;
    int32_t b = int32_t(tickSines[size_t(tick & 63)] * depth);
    if (b < 0) {
        b = -b;
        x = x / (pitchFineFactors[(b >> 5) & 0xFF] * pitchSemitoneFactors[b >> 13]);
    } else {
        x = x * (pitchFineFactors[(b >> 5) & 0xFF] * pitchSemitoneFactors[b >> 13]);
    }
    return nonZeroStep(truncateToInt32(x), false);
}

// The modulation vibrato's rate, and its updates per cycle.
constexpr double ModulationHertz = 5.5;
constexpr int32_t ModulationUpdatesPerCycle = 64;

}  // namespace

int32_t stepVibrato(const SynthesisState& s, VoiceState& voice, bool backwards) {
    voice.vibratoTick = voice.vibratoTick >= 63 ? 0 : voice.vibratoTick + 1;
    int32_t tick = voice.vibratoTick;
    // Ticks t and 31 - t share a slot, and so do t and 95 - t: the sine has the same value.
    int32_t slot = tick < 16 ? 15 - tick : tick < 48 ? tick - 16 : 79 - tick;
    if (int32_t cached = voice.vibratoSteps[slot]) return backwards ? -cached : cached;

    int32_t depth =
        sweptDepth(voice.sample->vibratoDepth, voice.vibratoSweepStep, voice.vibratoSweepLevel);

    int32_t step = bentStep(s, voice, tick, depth);
    // During a sweep every update computes afresh and advances the sweep.
    if (voice.vibratoSweepStep == 0) voice.vibratoSteps[slot] = step;
    return backwards ? -step : step;
}

void stepModulation(SynthesisState& s, VoiceState& voice) {
    ModulationTiming& timing = s.modulationTiming;
    if (timing.rate != s.outputRate) {
        timing.rate = s.outputRate;
        int32_t rate = std::max(s.outputRate, 1);
        timing.period = std::max(
            int32_t(std::lround(rate / (ModulationHertz * ModulationUpdatesPerCycle))), 1);
        double cycles = ModulationHertz * timing.period / rate;
        timing.phaseStep = uint32_t(std::lround(cycles * 0x1p32));
    }
    voice.modulationCountdown = timing.period;
    double depth = modulationDepth(s, voice);
    if (depth == 0.0) {
        // Back at the unbent pitch: a vibrato that starts again starts its cycle afresh.
        voice.modulationPhase = 0;
        voice.modulationCents = 0.0f;
    } else {
        voice.modulationPhase += timing.phaseStep;
        voice.modulationCents =
            float(depth * std::sin(2.0 * std::numbers::pi * voice.modulationPhase * 0x1p-32));
    }
    computeStep(s, voice);
    // The patch's own vibrato goes on bending the new step where its cycle stands.
    if (voice.vibratoPeriod != 0 && voice.sample->sampleRate != 0) {
        int32_t depthNow = int32_t(voice.sample->vibratoDepth) * 128;
        if (voice.vibratoSweepStep != 0) depthNow = (depthNow * voice.vibratoSweepLevel) >> 16;
        int32_t step = bentStep(s, voice, voice.vibratoTick, depthNow);
        voice.sampleStep = voice.sampleStep < 0 ? -step : step;
    }
}
