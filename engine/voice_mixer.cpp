// Rendering of one voice into the mix buffer: resample, then mix with the mixer that fits the
// output and the voice's panning; a killed voice is faded out instead and freed.
#include "engine/voice_mixer.h"

#include <algorithm>

#include "engine/resampler.h"
#include "output/output_mode.h"

namespace {

// Frames over which a killed voice is faded out.
constexpr int32_t FadeFrames = 20;

// The fade of one side (or of the one mono channel): the gain falls by `decrement` before
// every frame and the fade stops where it would become negative.
void fadeSide(const int16_t* samples, int32_t* out, int32_t stride, int32_t gain,
              int32_t decrement, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        gain += decrement;
        if (gain < 0) return;
        out[i * stride] = int32_t(uint32_t(out[i * stride]) + uint32_t(gain) * uint32_t(samples[i]));
    }
}

}  // namespace

void fadeOut(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames) {
    if (frames <= 0) return;
    int32_t left = voice.leftGain;
    int32_t leftDecrement = -(left / frames);
    if (leftDecrement == 0) leftDecrement = -1;

    if (currentOutputMode->encoding & EncodingMono) {
        fadeSide(samples, position, 1, left, leftDecrement, frames);
        return;
    }
    switch (voice.panMode) {
        case PanSpread: {
            // The right side has no minimum decrement: a right gain below the frame count
            // stays as it is.
            int32_t right = voice.rightGain;
            int32_t rightDecrement = -(right / frames);
            for (int32_t i = 0; i < frames; ++i) {
                left = std::max(left + leftDecrement, 0);
                right = std::max(right + rightDecrement, 0);
                int32_t s = samples[i];
                position[2 * i] = int32_t(uint32_t(position[2 * i]) + uint32_t(left) * uint32_t(s));
                position[2 * i + 1] =
                    int32_t(uint32_t(position[2 * i + 1]) + uint32_t(right) * uint32_t(s));
            }
            return;
        }
        case PanCentred:
            fadeSide(samples, position, 2, left, leftDecrement, frames);
            fadeSide(samples, position + 1, 2, left, leftDecrement, frames);
            return;
        case PanHardLeft:
            fadeSide(samples, position, 2, left, leftDecrement, frames);
            return;
        case PanHardRight:
            fadeSide(samples, position + 1, 2, left, leftDecrement, frames);
            return;
    }
}

void renderVoice(int32_t* position, VoiceState& voice, int32_t frames) {
    if (voice.status == VoiceDying) {
        frames = std::min(frames, FadeFrames);
        const int16_t* samples = fetchVoiceSamples(voice, &frames);
        fadeOut(samples, position, voice, frames);
        voice.status = VoiceIdle;
        return;
    }

    // The resampler frees the voice and lowers the count when the sample ends here; what it
    // did return is still mixed.
    const int16_t* samples = fetchVoiceSamples(voice, &frames);
    if (frames <= 0) return;

    bool stepped = voice.envelopeStep != 0 || voice.tremoloAngleStep != 0;
    if (currentOutputMode->encoding & EncodingMono) {
        (stepped ? addMonoStepped : addMono)(samples, position, voice, frames);
        return;
    }
    switch (voice.panMode) {
        case PanSpread:
            (stepped ? addSpreadStepped : addSpread)(samples, position, voice, frames);
            return;
        case PanCentred:
            (stepped ? addBothSidesStepped : addBothSides)(samples, position, voice, frames);
            return;
        case PanHardLeft:
            (stepped ? addOneSideStepped : addOneSide)(samples, position, voice, frames);
            return;
        case PanHardRight:
            (stepped ? addOneSideStepped : addOneSide)(samples, position + 1, voice, frames);
            return;
    }
}
