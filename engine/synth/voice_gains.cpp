// Per-voice amplitudes, integer gains and resampling steps, recomputed only when an event or
// an envelope or tremolo update asks for it.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/instruments/fixed_point.h"
#include "engine/synth/control_update.h"
#include "engine/synth/voice_state.h"

void computeAmplitude(const SynthesisState& s, VoiceState& voice) {
    const ChannelState& channel = s.channels[voice.channel];
    int32_t t = int32_t(voice.velocity) * channel.volume * channel.expression;
    double base = double(t) * double(voice.sample->volume) * double(s.masterGain);
    if (s.masterVolume != MasterVolumeFull) base = base * s.masterVolume / MasterVolumeFull;

    if (s.mono) {
        voice.panMode = PanCentred;
        voice.leftAmplitude = float(base * 0x1p-21);
    } else if (voice.pan >= 61 && voice.pan <= 67) {
        voice.panMode = PanCentred;
        voice.leftAmplitude = float(base * 0x1p-21);
    } else if (voice.pan < 5) {
        voice.panMode = PanHardLeft;
        voice.leftAmplitude = float(base * 0x1p-20);
    } else if (voice.pan > 123) {
        // The left amplitude serves the right side.
        voice.panMode = PanHardRight;
        voice.leftAmplitude = float(base * 0x1p-20);
    } else {
        voice.panMode = PanSpread;
        double a = base * 0x1p-27;
        voice.rightAmplitude = float(a * voice.pan);
        voice.leftAmplitude = float(a * (127 - voice.pan));
    }
}

void computeGains(const SynthesisState& s, VoiceState& voice) {
    computeSideGains(voice);
    computeSendGains(s, voice);
}

namespace {

// The two sides' gains together (the mono gain twice), of which a send of 127 takes half.
int32_t bothSides(const SynthesisState& s, const int32_t (&sides)[MixSides]) {
    return s.mono ? 2 * sides[SideLeft] : sides[SideLeft] + sides[SideRight];
}

}  // namespace

void computeSendGains(const SynthesisState& s, VoiceState& voice) {
    const ChannelState& channel = s.channels[voice.channel];
    int32_t reverb = s.effects ? channel.reverbSend - s.sendBases[0] : 0;
    int32_t chorus = s.effects ? channel.chorusSend - s.sendBases[1] : 0;
    if (reverb == 0 && chorus == 0) {
        voice.reverbGain = voice.chorusGain = 0;
        return;
    }
    int32_t sides[MixSides];
    sideGains(s, gainsOf(voice), sides);
    int32_t both = bothSides(s, sides);
    voice.reverbGain = both * reverb / 254;
    voice.chorusGain = both * chorus / 254;
}

void reachedGains(const SynthesisState& s, const VoiceState& voice, int32_t (&sides)[MixSides]) {
    if (voice.rampFramesLeft <= 0) {
        sideGains(s, gainsOf(voice), sides);
        return;
    }
    // The weight of the last frame mixed, as the ramp runs have it (0 before the first).
    int32_t done = voice.rampLength - voice.rampFramesLeft;
    int32_t weight = done <= 0 ? 0 : int32_t((int64_t(done) << 16) / voice.rampLength);
    for (int side = 0; side < MixSides; ++side) {
        int32_t delta = voice.rampTo[side] - voice.rampFrom[side];
        sides[side] = voice.rampFrom[side] + ((delta * weight) >> 16);
    }
}

void beginFade(const SynthesisState& s, VoiceState& voice) {
    int32_t reached[MixSides];
    reachedGains(s, voice, reached);
    const int32_t silence[MixSides] = {0, 0, 0, 0};
    beginRamp(voice, reached, silence, s.fadeRamp.length);
    // A fade always runs its length, also from silence, so that the voice stays taken.
    voice.rampFramesLeft = voice.rampLength;
}

void moveSendBases(const SynthesisState& s, VoiceState& voice, const int32_t (&shift)[2]) {
    computeSendGains(s, voice);
    if (voice.rampFramesLeft <= 0) return;
    // The ramp's start moves by the difference; its end is the voice's new gains (or silence
    // for a fade, which the difference leaves as it is).
    int32_t* from = voice.rampFrom;
    int32_t both = s.mono ? 2 * from[SideLeft] : from[SideLeft] + from[SideRight];
    from[SideReverb] += both * shift[0] / 254;
    from[SideChorus] += both * shift[1] / 254;
    if (voice.status != VoiceDying) {
        voice.rampTo[SideReverb] = voice.reverbGain;
        voice.rampTo[SideChorus] = voice.chorusGain;
    }
}

void computeStep(SynthesisState& s, VoiceState& voice) {
    const PatchSample& sample = *voice.sample;
    // Pre-resampled data is played one value per frame; the step is not used.
    if (sample.sampleRate == 0) return;
    // The cached vibrato steps depend on the frequency.
    if (voice.vibratoPeriod != 0)
        std::fill(std::begin(voice.vibratoSteps), std::end(voice.vibratoSteps), 0);

    ChannelState& channel = s.channels[voice.channel];
    int32_t wheel = channel.pitchWheel;
    if (wheel == 0x2000 || wheel < 0 || wheel > 0x3FFF) {
        voice.frequency = voice.noteFrequency;
    } else {
        int32_t d = wheel - 0x2000;
        if (channel.bendFactor == 0.0f) {
            // The bend in 1/8192 semitone, split into 1/256 semitones and whole semitones.
            int32_t k = std::abs(d * channel.bendRange);
            channel.bendFactor =
                pitchFineFactors[(k >> 5) & 0xFF] * pitchSemitoneFactors[std::min(k >> 13, 127)];
        }
        double frequency = d > 0 ? double(channel.bendFactor) * voice.noteFrequency
                                 : voice.noteFrequency / double(channel.bendFactor);
        voice.frequency = truncateToInt32(frequency);
    }
    // The channel's tunings and the modulation vibrato.
    if (double factor = pitchFactor(s, voice); factor != 1.0)
        voice.frequency = truncateToInt32(voice.frequency * factor);

    double step = double(sample.sampleRate) * double(voice.frequency) /
                  (double(sample.rootFreq) * double(s.outputRate)) * 4096.0;
    bool backwards = voice.sampleStep < 0;  // a bidirectional loop keeps its direction
    if (backwards) step = -step;
    voice.sampleStep = nonZeroStep(truncateToInt32(step), backwards);
}
