// The eight mixers: add a voice's resampled 16-bit values, multiplied by its integer gains,
// into the mix buffer. Products and sums are 32-bit and wrap modulo 2^32 (done in unsigned
// arithmetic); nothing saturates here, the output conversion does.
//
// The constant mixers use the gains as they are; the stepped ones advance the envelope and
// tremolo every control_ratio frames of the voice's own count, which carries over from call
// to call in controlCountdown.
#include <algorithm>
#include <cstdint>

#include "engine/synth_settings.h"
#include "engine/voice_mixer.h"
#include "engine/voice_state.h"

// At -O2 GCC vectorises only loops whose trip count it knows; these runs have any length, and
// vectorising them is most of the mixing speed.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {

enum class Layout {
    Mono,     // one value per frame, the left gain
    Spread,   // left and right values, each with its gain
    Both,     // left and right values, both with the left gain
    OneSide,  // every second value (the caller starts on the left or the right), left gain
};

constexpr int32_t valuesPerFrame(Layout layout) { return layout == Layout::Mono ? 1 : 2; }

inline int32_t addProduct(int32_t value, int32_t gain, int16_t sample) {
    return int32_t(uint32_t(value) + uint32_t(gain) * uint32_t(int32_t(sample)));
}

// One run of frames with fixed gains: the tight loop the compiler vectorises.
template <Layout layout>
void mixRun(const int16_t* samples, int32_t* out, int32_t left, int32_t right, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        if constexpr (layout == Layout::Mono) {
            out[i] = addProduct(out[i], left, samples[i]);
        } else if constexpr (layout == Layout::Spread) {
            out[2 * i] = addProduct(out[2 * i], left, samples[i]);
            out[2 * i + 1] = addProduct(out[2 * i + 1], right, samples[i]);
        } else if constexpr (layout == Layout::Both) {
            out[2 * i] = addProduct(out[2 * i], left, samples[i]);
            out[2 * i + 1] = addProduct(out[2 * i + 1], left, samples[i]);
        } else {
            out[2 * i] = addProduct(out[2 * i], left, samples[i]);
        }
    }
}

template <Layout layout>
void mixStepped(const int16_t* samples, int32_t* out, VoiceState& voice, int32_t frames) {
    int32_t ratio = std::max(synth_settings.control_ratio, 1);
    int32_t countdown = voice.controlCountdown;
    if (countdown <= 0) {
        countdown = ratio;
        if (controlUpdate(voice)) return;
    }
    while (frames > 0) {
        if (countdown < frames) {
            mixRun<layout>(samples, out, voice.leftGain, voice.rightGain, countdown);
            samples += countdown;
            out += countdown * valuesPerFrame(layout);
            frames -= countdown;
            countdown = ratio;
            // A voice whose envelope ends here leaves the rest of the frames silent.
            if (controlUpdate(voice)) return;
        } else {
            voice.controlCountdown = countdown - frames;
            mixRun<layout>(samples, out, voice.leftGain, voice.rightGain, frames);
            return;
        }
    }
}

}  // namespace

void addMono(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames) {
    mixRun<Layout::Mono>(samples, position, voice.leftGain, 0, frames);
}

void addMonoStepped(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames) {
    mixStepped<Layout::Mono>(samples, position, voice, frames);
}

void addSpread(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames) {
    mixRun<Layout::Spread>(samples, position, voice.leftGain, voice.rightGain, frames);
}

void addSpreadStepped(const int16_t* samples, int32_t* position, VoiceState& voice,
                      int32_t frames) {
    mixStepped<Layout::Spread>(samples, position, voice, frames);
}

void addBothSides(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames) {
    mixRun<Layout::Both>(samples, position, voice.leftGain, 0, frames);
}

void addBothSidesStepped(const int16_t* samples, int32_t* position, VoiceState& voice,
                         int32_t frames) {
    mixStepped<Layout::Both>(samples, position, voice, frames);
}

void addOneSide(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames) {
    mixRun<Layout::OneSide>(samples, position, voice.leftGain, 0, frames);
}

void addOneSideStepped(const int16_t* samples, int32_t* position, VoiceState& voice,
                       int32_t frames) {
    mixStepped<Layout::OneSide>(samples, position, voice, frames);
}
