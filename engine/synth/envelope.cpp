// The volume envelope and the tremolo of a voice, advanced once per control period.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/synth/voice_mixer.h"
#include "engine/synth/voice_state.h"

namespace {

// The tremolo's sine at angle index k (the angle >> 5, 1024 to a cycle): sin(2 pi k / 1024),
// computed in double precision. The first cycles come from a table of those very values,
// filled by the same expression when a tremolo first runs. A later cycle's angles are not
// taken from it: 2 pi k / 1024 rounds differently for k and its first-cycle twin, and so
// may the sine.
constexpr int32_t TabledAngles = 8 * 1024;

inline double angleSine(int32_t k) { return std::sin(2.0 * std::numbers::pi * k / 1024.0); }

const double* tabledSines() {
    static const std::array<double, TabledAngles> sines = [] {
        std::array<double, TabledAngles> values;
        for (int32_t k = 0; k < TabledAngles; ++k) values[size_t(k)] = angleSine(k);
        return values;
    }();
    return sines.data();
}

inline double tremoloSine(int32_t k) {
    return uint32_t(k) < uint32_t(TabledAngles) ? tabledSines()[k] : angleSine(k);
}

}  // namespace

int nextEnvelopeStage(SynthesisState& s, VoiceState& voice) {
    const PatchSample& sample = *voice.sample;
    for (;;) {
        int32_t stage = voice.envelopeNextStage;
        if (stage > 5 || stage < 0) {
            bool wasDying = voice.status == VoiceDying;
            voice.status = VoiceIdle;
            if (!wasDying) showNote(s, voice);
            return 1;
        }
        // Stages 3 to 5 are the release: the level holds while the key is down.
        if ((voice.status == VoiceHeld || voice.status == VoiceSustaining) && stage > 2) {
            voice.envelopeStep = 0;
            return 0;
        }
        voice.envelopeNextStage = stage + 1;
        // A stage with nothing to do is passed over.
        if (voice.envelopeLevel == sample.envelopeOffset[stage]) continue;
        voice.envelopeGoal = sample.envelopeOffset[stage];
        int32_t rate = sample.envelopeRate[stage];
        // Negation in unsigned arithmetic: a rate the patch conversion wrapped may be INT32_MIN.
        voice.envelopeStep =
            voice.envelopeGoal < voice.envelopeLevel ? int32_t(0u - uint32_t(rate)) : rate;
        return 0;
    }
}

int stepEnvelope(SynthesisState& s, VoiceState& voice) {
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

void stepTremolo(VoiceState& voice) {
    int32_t depth = int32_t(voice.sample->tremoloDepth) * 128;
    if (voice.tremoloSweepStep != 0) {
        voice.tremoloSweepLevel += voice.tremoloSweepStep;
        if (voice.tremoloSweepLevel >= 65536)
            voice.tremoloSweepStep = 0;
        else
            depth = (depth * voice.tremoloSweepLevel) >> 16;
    }
    voice.tremoloAngle = int32_t(uint32_t(voice.tremoloAngle) + uint32_t(voice.tremoloAngleStep));
    // One cycle is 32768 angle units; the factor swings between 1 and 1 - depth / 65536.
    double sine = tremoloSine(voice.tremoloAngle >> 5);
    voice.tremoloFactor = float(1.0 - (sine + 1.0) * depth / 131072.0);
}

int32_t quietUpdates(const VoiceState& voice) {
    constexpr int32_t Many = 1 << 24;
    if (voice.tremoloAngleStep != 0) return 0;
    const int64_t step = voice.envelopeStep;
    if (step == 0) return Many;
    // The updates whose levels all keep the level curve's index (level >> 23, within 0..127)
    // and stop short of the goal: the levels move in a straight line, so the last one tells.
    const int64_t level = voice.envelopeLevel;
    const int64_t index = level >> 23;
    int64_t updates;
    if (step > 0) {
        int64_t top = index >= 127 ? INT64_MAX : ((std::max<int64_t>(index, 0) + 1) << 23) - 1;
        int64_t reach = std::min(top, int64_t(voice.envelopeGoal) - 1);
        updates = reach < level ? 0 : (reach - level) / step;
    } else {
        int64_t bottom = index <= 0 ? INT64_MIN : std::min<int64_t>(index, 127) << 23;
        int64_t reach = std::max(bottom, int64_t(voice.envelopeGoal) + 1);
        updates = reach > level ? 0 : (level - reach) / -step;
    }
    return int32_t(std::min<int64_t>(updates, Many));
}

void passQuietUpdates(VoiceState& voice, int32_t updates) {
    voice.envelopeLevel = int32_t(voice.envelopeLevel + int64_t(updates) * voice.envelopeStep);
}

int controlUpdate(SynthesisState& s, VoiceState& voice) {
    if (voice.envelopeStep != 0 && stepEnvelope(s, voice)) return 1;
    if (voice.tremoloAngleStep != 0) stepTremolo(voice);
    computeGains(s, voice);
    return 0;
}
