// The work of a voice's control update: its envelope step, its tremolo step and the integer
// gains they give. Inline, because the mixers do it once every control period of every
// sounding voice (every 4 frames at 8000 Hz), where calls and their set-up cost more than the
// arithmetic; the rarer parts (the next envelope stage, the sends, sines past the table) stay
// out of line.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/synth/voice_state.h"

// Starts the next envelope stage; 1 if the envelope is over and the voice has been freed.
int nextEnvelopeStage(SynthesisState& s, VoiceState& voice);

// The tremolo's sine at angle index k (the angle >> 5, 1024 to a cycle): sin(2 pi k / 1024)
// in double precision. The first cycles come from a table of those very values; a later
// cycle's angles are computed (2 pi k / 1024 rounds differently for k and its first-cycle
// twin, and so may the sine).
// The table is filled when a tremolo first runs, not at start-up.
constexpr int32_t TremoloTabledAngles = 8 * 1024;
std::array<double, TremoloTabledAngles> tremoloSineTable();
double tremoloComputedSine(int32_t k);
inline const double* tremoloTableSines() {
    static const std::array<double, TremoloTabledAngles> sines = tremoloSineTable();
    return sines.data();
}

inline int stepEnvelope(SynthesisState& s, VoiceState& voice) {
    // Summed in 64 bits: a step larger than the whole range (a rate the patch conversion
    // wrapped) reaches its goal instead of wrapping around.
    int64_t level = int64_t(voice.envelopeLevel) + voice.envelopeStep;
    bool finished = (voice.envelopeStep < 0 && level <= voice.envelopeGoal) ||
                    (voice.envelopeStep > 0 && level >= voice.envelopeGoal);
    if (!finished) {
        voice.envelopeLevel = int32_t(level);
        return 0;
    }
    voice.envelopeLevel = voice.envelopeGoal;
    return nextEnvelopeStage(s, voice);
}

// A tremolo's or vibrato's depth (its patch value * 128) at the next step of its sweep: the
// sweep scales the depth until its level reaches 65536, and then stops.
inline int32_t sweptDepth(uint8_t patchDepth, int32_t& sweepStep, int32_t& sweepLevel) {
    int32_t depth = int32_t(patchDepth) * 128;
    if (sweepStep != 0) {
        sweepLevel += sweepStep;
        if (sweepLevel >= 65536)
            sweepStep = 0;
        else
            depth = (depth * sweepLevel) >> 16;
    }
    return depth;
}

inline void stepTremolo(VoiceState& voice) {
    int32_t depth =
        sweptDepth(voice.sample->tremoloDepth, voice.tremoloSweepStep, voice.tremoloSweepLevel);
    voice.tremoloAngle = int32_t(uint32_t(voice.tremoloAngle) + uint32_t(voice.tremoloAngleStep));
    // One cycle is 32768 angle units; the factor swings between 1 and 1 - depth / 65536.
    int32_t k = voice.tremoloAngle >> 5;
    double sine = uint32_t(k) < uint32_t(TremoloTabledAngles) ? tremoloTableSines()[k]
                                                               : tremoloComputedSine(k);
    voice.tremoloFactor = float(1.0 - (sine + 1.0) * depth / 131072.0);
}

// amplitude * 4096 truncated toward zero, at most 8191.
inline int32_t integerGain(float amplitude) {
    float scaled = amplitude * 4096.0f;
    if (scaled > 8191.0f) return 8191;
    if (!(scaled > -8192.0f)) return 0;  // not a number, or far outside the range
    return int32_t(scaled);
}

// The gains of the two sides from the amplitudes, the envelope and the tremolo (computeGains
// without the sends).
inline void computeSideGains(VoiceState& voice) {
    float left = voice.leftAmplitude;
    float right = voice.rightAmplitude;
    if (voice.tremoloAngleStep != 0) {
        left *= voice.tremoloFactor;
        right *= voice.tremoloFactor;
    }
    if (voice.sample->modes & ModeEnvelope) {
        // Levels run from 0 to 255 << 22; the clamp only matters for a level the envelope
        // rates drove outside that range.
        float level = levelCurve[std::clamp(voice.envelopeLevel >> 23, 0, 127)];
        left *= level;
        right *= level;
    }
    voice.leftGain = integerGain(left);
    if (voice.panMode == PanSpread) voice.rightGain = integerGain(right);
}

// The work of one control period; 1 if the voice ended.
inline int controlUpdate(SynthesisState& s, VoiceState& voice) {
    if (voice.envelopeStep != 0 && stepEnvelope(s, voice)) return 1;
    if (voice.tremoloAngleStep != 0) stepTremolo(voice);
    computeSideGains(voice);
    // Without effects no voice sends anything of its own.
    if (s.effects)
        computeSendGains(s, voice);
    else
        voice.reverbGain = voice.chorusGain = 0;
    return 0;
}

// How many of the voice's next control updates would only move its envelope level, leaving
// its gains and its envelope stage as they are (a large number when none would change
// anything), when nothing else changes meanwhile; and those updates done at once.
inline int32_t quietUpdates(const VoiceState& voice) {
    constexpr int32_t Many = 1 << 24;
    if (voice.tremoloAngleStep != 0) return 0;
    const int64_t step = voice.envelopeStep;
    if (step == 0) return Many;
    // The updates whose levels all keep the level curve's index (level >> 23, within 0..127)
    // and stop short of the goal: the levels move in a straight line, so the last one tells.
    const int64_t level = voice.envelopeLevel;
    const int64_t index = level >> 23;
    int64_t distance;
    if (step > 0) {
        int64_t top = index >= 127 ? INT64_MAX : ((std::max<int64_t>(index, 0) + 1) << 23) - 1;
        int64_t reach = std::min(top, int64_t(voice.envelopeGoal) - 1);
        distance = reach - level;
    } else {
        int64_t bottom = index <= 0 ? INT64_MIN : std::min<int64_t>(index, 127) << 23;
        int64_t reach = std::max(bottom, int64_t(voice.envelopeGoal) + 1);
        distance = level - reach;
    }
    const uint64_t magnitude = uint64_t(step > 0 ? step : -step);
    // Where every update moves the gains (fast envelopes, low rates), no division.
    if (distance < 0 || uint64_t(distance) < magnitude) return 0;
    // Mostly within 32 bits, where the division is the cheaper one.
    uint64_t updates = (uint64_t(distance) | magnitude) >> 32 == 0
                           ? uint32_t(distance) / uint32_t(magnitude)
                           : uint64_t(distance) / magnitude;
    return int32_t(std::min<uint64_t>(updates, Many));
}

inline void passQuietUpdates(VoiceState& voice, int32_t updates) {
    voice.envelopeLevel = int32_t(voice.envelopeLevel + int64_t(updates) * voice.envelopeStep);
}
