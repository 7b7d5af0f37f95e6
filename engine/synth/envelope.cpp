// The volume envelope's stages and the tremolo's sines; the steps of each control period are
// inline (control_update.h).
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/synth/control_update.h"
#include "engine/synth/voice_state.h"

double tremoloComputedSine(int32_t k) { return std::sin(2.0 * std::numbers::pi * k / 1024.0); }

std::array<double, TremoloTabledAngles> tremoloSineTable() {
    std::array<double, TremoloTabledAngles> values;
    for (int32_t k = 0; k < TremoloTabledAngles; ++k) values[size_t(k)] = tremoloComputedSine(k);
    return values;
}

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
