// Rendering of one voice into the mix buffer: resample, then mix with the mixer that fits the
// output and the voice's panning; a killed voice is faded out instead and freed.
#include "engine/synth/voice_mixer.h"

#include <algorithm>

#include "engine/synth/resampler.h"

namespace {

// Frames over which a killed voice is faded out.
constexpr int32_t FadeFrames = 20;

// The fade of one side (or of the one mono channel): the gain falls by `decrement` before
// every frame and the fade stops where it would become negative. Returns the gain reached,
// from which the next stretch goes on (a negative one mixes nothing more).
int32_t fadeSide(const int16_t* samples, int32_t* out, int32_t stride, int32_t gain,
                 int32_t decrement, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        gain += decrement;
        if (gain < 0) return gain;
        out[i * stride] = int32_t(uint32_t(out[i * stride]) + uint32_t(gain) * uint32_t(samples[i]));
    }
    return gain;
}

// Sets the gain steps of a fade over `length` frames from the voice's present gains.
void beginFade(VoiceState& voice, int32_t length) {
    voice.fadeFramesLeft = length;
    voice.fadeLeftStep = -(voice.leftGain / length);
    if (voice.fadeLeftStep == 0) voice.fadeLeftStep = -1;
    // The right side has no minimum step: a right gain below the length stays as it is.
    voice.fadeRightStep = -(voice.rightGain / length);
}

// A killed voice fades over FadeFrames frames of its own, however the song loop cuts them
// into stretches: each call goes on from the gains the last one reached, and the voice stays
// taken until the fade is over (or its data ends). A fade whose data ends within its first
// call is spread over the frames that are left, so that it still reaches silence.
void renderFade(SynthesisState& s, int32_t* position, VoiceState& voice, int32_t frames) {
    bool starting = voice.fadeLeftStep == 0;
    int32_t wanted = std::min(frames, starting ? FadeFrames : voice.fadeFramesLeft);
    int32_t n = wanted;
    const int16_t* samples = fetchVoiceSamples(s, voice, &n);
    if (n <= 0) {
        voice.status = VoiceIdle;
        return;
    }
    if (starting) beginFade(voice, n < wanted ? n : FadeFrames);
    fadeOut(s, samples, position, voice, n);
    voice.fadeFramesLeft -= n;
    if (voice.fadeFramesLeft <= 0 || n < wanted) voice.status = VoiceIdle;  // no display
}

}  // namespace

void fadeOut(const SynthesisState& s, const int16_t* samples, int32_t* position,
             VoiceState& voice, int32_t frames) {
    if (frames <= 0) return;
    int32_t left = voice.leftGain;
    int32_t leftStep = voice.fadeLeftStep;

    if (s.mono) {
        voice.leftGain = fadeSide(samples, position, 1, left, leftStep, frames);
        return;
    }
    switch (voice.panMode) {
        case PanSpread: {
            int32_t right = voice.rightGain;
            int32_t rightStep = voice.fadeRightStep;
            for (int32_t i = 0; i < frames; ++i) {
                left = std::max(left + leftStep, 0);
                right = std::max(right + rightStep, 0);
                int32_t s = samples[i];
                position[2 * i] = int32_t(uint32_t(position[2 * i]) + uint32_t(left) * uint32_t(s));
                position[2 * i + 1] =
                    int32_t(uint32_t(position[2 * i + 1]) + uint32_t(right) * uint32_t(s));
            }
            voice.leftGain = left;
            voice.rightGain = right;
            return;
        }
        case PanCentred:
            fadeSide(samples, position, 2, left, leftStep, frames);
            voice.leftGain = fadeSide(samples, position + 1, 2, left, leftStep, frames);
            return;
        case PanHardLeft:
            voice.leftGain = fadeSide(samples, position, 2, left, leftStep, frames);
            return;
        case PanHardRight:
            voice.leftGain = fadeSide(samples, position + 1, 2, left, leftStep, frames);
            return;
    }
}

void renderVoice(SynthesisState& s, int32_t* position, VoiceState& voice, int32_t frames) {
    if (voice.status == VoiceDying) {
        renderFade(s, position, voice, frames);
        return;
    }

    // The resampler frees the voice and lowers the count when the sample ends here; what it
    // did return is still mixed.
    const int16_t* samples = fetchVoiceSamples(s, voice, &frames);
    if (frames <= 0) return;

    bool stepped = voice.envelopeStep != 0 || voice.tremoloAngleStep != 0;
    if (s.mono) {
        (stepped ? addMonoStepped : addMono)(s, samples, position, voice, frames);
        return;
    }
    switch (voice.panMode) {
        case PanSpread:
            (stepped ? addSpreadStepped : addSpread)(s, samples, position, voice, frames);
            return;
        case PanCentred:
            (stepped ? addBothSidesStepped : addBothSides)(s, samples, position, voice, frames);
            return;
        case PanHardLeft:
            (stepped ? addOneSideStepped : addOneSide)(s, samples, position, voice, frames);
            return;
        case PanHardRight:
            (stepped ? addOneSideStepped : addOneSide)(s, samples, position + 1, voice, frames);
            return;
    }
}
