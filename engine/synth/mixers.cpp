// The eight mixers: add a voice's resampled 16-bit values, multiplied by its integer gains,
// into the mix buffer. Products and sums are 32-bit and wrap modulo 2^32 (mix_runs.cpp);
// nothing saturates here, the output conversion does.
//
// The constant mixers use the gains as they are; the stepped ones advance the envelope and
// tremolo every control_ratio frames of the voice's own count, which carries over from call
// to call in controlCountdown.
#include <algorithm>
#include <cstdint>

#include "engine/synth/mix_runs.h"
#include "engine/synth/voice_mixer.h"
#include "engine/synth/voice_state.h"

namespace {

enum class Layout {
    Mono,     // one value per frame, the left gain
    Spread,   // left and right values, each with its gain
    Both,     // left and right values, both with the left gain
    OneSide,  // every second value (the caller starts on the left or the right), left gain
};

constexpr int32_t valuesPerFrame(Layout layout) { return layout == Layout::Mono ? 1 : 2; }

// One run of frames with fixed gains.
template <Layout layout>
void mixRun(const int16_t* samples, int32_t* out, int32_t left, int32_t right, int32_t frames) {
    if constexpr (layout == Layout::Mono)
        addRunMono(samples, out, left, frames);
    else if constexpr (layout == Layout::Spread)
        addRunPairs(samples, out, left, right, frames);
    else if constexpr (layout == Layout::Both)
        addRunPairs(samples, out, left, left, frames);
    else
        addRunOneSide(samples, out, left, frames);
}

// Most control updates leave the gains as they were (the envelope moves by less than a step
// of its level curve: six updates in seven in the benchmark songs), so frames are mixed only
// when the gains change, in one run for all the periods before: the same sums as a run per
// period, with a fraction of the calls.
template <Layout layout>
void mixStepped(SynthesisState& s, const int16_t* samples, int32_t* out, VoiceState& voice,
                int32_t frames) {
    int32_t ratio = std::max(s.controlRatio, 1);
    int32_t countdown = voice.controlCountdown;
    if (countdown <= 0) {
        countdown = ratio;
        if (controlUpdate(s, voice)) return;
    }
    // Frames from `samples` on that wait to be mixed with the gains `left` and `right`.
    int32_t waiting = 0;
    int32_t left = voice.leftGain, right = voice.rightGain;
    auto mixWaiting = [&] {
        mixRun<layout>(samples, out, left, right, waiting);
        samples += waiting;
        out += waiting * valuesPerFrame(layout);
        waiting = 0;
    };
    while (frames > 0) {
        if (countdown < frames) {
            waiting += countdown;
            frames -= countdown;
            countdown = ratio;
            // A voice whose envelope ends here leaves the rest of the frames silent.
            bool ended = controlUpdate(s, voice);
            if (ended || voice.leftGain != left || voice.rightGain != right) {
                mixWaiting();
                if (ended) return;
                left = voice.leftGain;
                right = voice.rightGain;
            }
        } else {
            voice.controlCountdown = countdown - frames;
            waiting += frames;
            break;
        }
    }
    mixWaiting();
}

}  // namespace

void addMono(SynthesisState& s, const int16_t* samples, int32_t* position, VoiceState& voice,
             int32_t frames) {
    mixRun<Layout::Mono>(samples, position, voice.leftGain, 0, frames);
}

void addMonoStepped(SynthesisState& s, const int16_t* samples, int32_t* position, VoiceState& voice,
                    int32_t frames) {
    mixStepped<Layout::Mono>(s, samples, position, voice, frames);
}

void addSpread(SynthesisState& s, const int16_t* samples, int32_t* position, VoiceState& voice,
               int32_t frames) {
    mixRun<Layout::Spread>(samples, position, voice.leftGain, voice.rightGain, frames);
}

void addSpreadStepped(SynthesisState& s, const int16_t* samples, int32_t* position,
                      VoiceState& voice, int32_t frames) {
    mixStepped<Layout::Spread>(s, samples, position, voice, frames);
}

void addBothSides(SynthesisState& s, const int16_t* samples, int32_t* position, VoiceState& voice,
                  int32_t frames) {
    mixRun<Layout::Both>(samples, position, voice.leftGain, 0, frames);
}

void addBothSidesStepped(SynthesisState& s, const int16_t* samples, int32_t* position,
                         VoiceState& voice, int32_t frames) {
    mixStepped<Layout::Both>(s, samples, position, voice, frames);
}

void addOneSide(SynthesisState& s, const int16_t* samples, int32_t* position, VoiceState& voice,
                int32_t frames) {
    mixRun<Layout::OneSide>(samples, position, voice.leftGain, 0, frames);
}

void addOneSideStepped(SynthesisState& s, const int16_t* samples, int32_t* position,
                       VoiceState& voice, int32_t frames) {
    mixStepped<Layout::OneSide>(s, samples, position, voice, frames);
}
