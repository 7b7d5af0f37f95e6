// Rendering of one voice into the mix buffer: resample, then mix with its gains (ramping where
// they changed); a killed voice fades out instead and is freed.
#include "engine/synth/voice_mixer.h"

#include <algorithm>

#include "engine/synth/resampler.h"

namespace {

// A killed voice fades along its ramp to silence over 5 ms of its own frames, however the
// song loop cuts them into stretches; it stays taken until the fade is over (or its data
// ends).
void renderFade(SynthesisState& s, int32_t* position, int32_t* sends, VoiceState& voice,
                int32_t frames) {
    if (voice.rampFramesLeft <= 0) beginFade(s, voice);
    int32_t wanted = std::min(frames, voice.rampFramesLeft);
    int32_t n = wanted;
    const int16_t* samples = fetchVoiceSamples(s, voice, &n);
    if (n > 0) mixRamp(s, samples, position, sends, voice, n);
    if (voice.rampFramesLeft <= 0 || n < wanted) voice.status = VoiceIdle;  // no display
}

}  // namespace

void renderVoice(SynthesisState& s, int32_t* position, int32_t* sends, VoiceState& voice,
                 int32_t frames) {
    if (voice.status == VoiceDying) {
        renderFade(s, position, sends, voice, frames);
        return;
    }
    // The resampler frees the voice and lowers the count when the sample ends here; what it
    // did return is still mixed.
    const int16_t* samples = fetchVoiceSamples(s, voice, &frames);
    if (frames <= 0) return;
    bool stepped = voice.envelopeStep != 0 || voice.tremoloAngleStep != 0;
    if (!stepped && voice.rampFramesLeft <= 0)
        mixConstant(s, samples, position, sends, gainsOf(voice), frames);
    else
        mixVoice(s, samples, position, sends, voice, frames, stepped);
}
