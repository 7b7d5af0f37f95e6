// The volume envelope and the tremolo of a voice, advanced once per control period.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/synth/voice_mixer.h"
#include "engine/synth/voice_state.h"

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
    double sine = std::sin(2.0 * std::numbers::pi * (voice.tremoloAngle >> 5) / 1024.0);
    voice.tremoloFactor = float(1.0 - (sine + 1.0) * depth / 131072.0);
}

int controlUpdate(SynthesisState& s, VoiceState& voice) {
    if (voice.envelopeStep != 0 && stepEnvelope(s, voice)) return 1;
    if (voice.tremoloAngleStep != 0) stepTremolo(voice);
    computeGains(s, voice);
    return 0;
}
