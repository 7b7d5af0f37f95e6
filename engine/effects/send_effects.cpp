#include "engine/effects/send_effects.h"

#include <algorithm>
#include <iterator>

#include "engine/effects/frame_pairs.h"
#include "engine/effects/vector_versions.h"

namespace {

// Output rates from which the effects run at half the rate, and from which the reverberation
// runs at a quarter of it.
constexpr int32_t HalfRateFrom = 16000;
constexpr int32_t QuarterRateFrom = 32000;

// The effects' output as a mix value. Truncation toward zero errs by less than a 8192th of a
// 16-bit step; the clamp keeps the conversion defined for any value.
inline int32_t mixValue(float value) { return int32_t(std::clamp(value, -0x1p30f, 0x1p30f)); }

inline int32_t wrappingSum(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// What each frame sends: one value of each pair (`which` 0 or 1) when `sent`, and `fromMix`
// of the mix's frame (the mean of its two sides).
EFFECTS_VECTOR_VERSIONS void frameInputs(const int32_t* mix, int32_t channels,
                                         const int32_t* pairs, int32_t which, bool sent,
                                         float fromMix, float* out, int32_t frames) {
    if (sent)
        for (int32_t i = 0; i < frames; ++i) out[i] = float(pairs[2 * i + which]);
    if (fromMix == 0.0f) {
        if (!sent) std::fill(out, out + frames, 0.0f);
        return;
    }
    // Without sends of their own, the mix's share is added to 0 as it comes (in one pass).
    const float half = 0.5f * fromMix;
    if (channels == 1 && sent) {
        for (int32_t i = 0; i < frames; ++i) out[i] += fromMix * float(mix[i]);
    } else if (channels == 1) {
        for (int32_t i = 0; i < frames; ++i) out[i] = 0.0f + fromMix * float(mix[i]);
    } else if (sent) {
        for (int32_t i = 0; i < frames; ++i)
            out[i] += half * (float(mix[2 * i]) + float(mix[2 * i + 1]));
    } else {
        for (int32_t i = 0; i < frames; ++i)
            out[i] = 0.0f + half * (float(mix[2 * i]) + float(mix[2 * i + 1]));
    }
}

// One frame's send (as frameInputs gives it), for the frames the loops below leave over.
inline float frameInput(const int32_t* mix, int32_t channels, const int32_t* pairs,
                        int32_t which, bool sent, float fromMix, int32_t i) {
    float own = sent ? float(pairs[2 * i + which]) : 0.0f;
    if (fromMix == 0.0f) return own;
    if (channels == 1) return own + fromMix * float(mix[i]);
    return own + 0.5f * fromMix * (float(mix[2 * i]) + float(mix[2 * i + 1]));
}

// What each two frames send, as their mean: frameInputs and the mean of each two of its
// values in one pass, with the same operations in the same order. `mix` and `pairs` start at
// the first frame of the first two.
EFFECTS_VECTOR_VERSIONS void halvedInputs(const int32_t* mix, int32_t channels,
                                          const int32_t* pairs, int32_t which, bool sent,
                                          float fromMix, float* out, int32_t count) {
    const float half = 0.5f * fromMix;
    if (fromMix == 0.0f) {
        if (!sent) {
            std::fill(out, out + count, 0.0f);
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            out[i] = 0.5f * (float(pairs[4 * i + which]) + float(pairs[4 * i + 2 + which]));
    } else if (channels == 1 && sent) {
        for (int32_t i = 0; i < count; ++i)
            out[i] = 0.5f * ((float(pairs[4 * i + which]) + fromMix * float(mix[2 * i])) +
                             (float(pairs[4 * i + 2 + which]) + fromMix * float(mix[2 * i + 1])));
    } else if (channels == 1) {
        for (int32_t i = 0; i < count; ++i)
            out[i] = 0.5f * ((0.0f + fromMix * float(mix[2 * i])) +
                             (0.0f + fromMix * float(mix[2 * i + 1])));
    } else if (sent) {
        for (int32_t i = 0; i < count; ++i)
            out[i] = 0.5f * ((float(pairs[4 * i + which]) +
                              half * (float(mix[4 * i]) + float(mix[4 * i + 1]))) +
                             (float(pairs[4 * i + 2 + which]) +
                              half * (float(mix[4 * i + 2]) + float(mix[4 * i + 3]))));
    } else {
        for (int32_t i = halveStereoMix(mix, half, out, count); i < count; ++i)
            out[i] = 0.5f * ((0.0f + half * (float(mix[4 * i]) + float(mix[4 * i + 1]))) +
                             (0.0f + half * (float(mix[4 * i + 2]) + float(mix[4 * i + 3]))));
    }
}

// Each of `count` values as two frames added into a stereo mix: halfway from the value before
// (`last` for the first), then the value itself; in one pass, with no frames stored between.
EFFECTS_VECTOR_VERSIONS void addExpandedStereo(int32_t* mix, const float* left,
                                               const float* right, float lastLeft,
                                               float lastRight, int32_t count) {
    if (count == 0) return;
    mix[0] = wrappingSum(mix[0], mixValue(0.5f * (lastLeft + left[0])));
    mix[1] = wrappingSum(mix[1], mixValue(0.5f * (lastRight + right[0])));
    mix[2] = wrappingSum(mix[2], mixValue(left[0]));
    mix[3] = wrappingSum(mix[3], mixValue(right[0]));
    for (int32_t k = addExpandedStereoMix(mix, left, right, count); k < count; ++k) {
        mix[4 * k] = wrappingSum(mix[4 * k], mixValue(0.5f * (left[k - 1] + left[k])));
        mix[4 * k + 1] = wrappingSum(mix[4 * k + 1], mixValue(0.5f * (right[k - 1] + right[k])));
        mix[4 * k + 2] = wrappingSum(mix[4 * k + 2], mixValue(left[k]));
        mix[4 * k + 3] = wrappingSum(mix[4 * k + 3], mixValue(right[k]));
    }
}

// The mean of each two values.
EFFECTS_VECTOR_VERSIONS void halvePairs(const float* in, float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = 0.5f * (in[2 * i] + in[2 * i + 1]);
}

// Each of `count` values as two: halfway from the value before (`last` for the first), then
// the value itself.
EFFECTS_VECTOR_VERSIONS void expand(float* out, const float* values, float last, int32_t count) {
    out[0] = 0.5f * (last + values[0]);
    out[1] = values[0];
    for (int32_t k = 1; k < count; ++k) {
        out[2 * k] = 0.5f * (values[k - 1] + values[k]);
        out[2 * k + 1] = values[k];
    }
}

// The same into a mono mix, each frame the mean of its two sides.
EFFECTS_VECTOR_VERSIONS void addExpandedMono(int32_t* mix, const float* left,
                                             const float* right, float lastLeft,
                                             float lastRight, int32_t count) {
    if (count == 0) return;
    mix[0] = wrappingSum(
        mix[0], mixValue(0.5f * (0.5f * (lastLeft + left[0]) + 0.5f * (lastRight + right[0]))));
    mix[1] = wrappingSum(mix[1], mixValue(0.5f * (left[0] + right[0])));
    for (int32_t k = 1; k < count; ++k) {
        float halfwayLeft = 0.5f * (left[k - 1] + left[k]);
        float halfwayRight = 0.5f * (right[k - 1] + right[k]);
        mix[2 * k] = wrappingSum(mix[2 * k], mixValue(0.5f * (halfwayLeft + halfwayRight)));
        mix[2 * k + 1] = wrappingSum(mix[2 * k + 1], mixValue(0.5f * (left[k] + right[k])));
    }
}

EFFECTS_VECTOR_VERSIONS void addStereo(int32_t* mix, const float* left, const float* right,
                                       int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        mix[2 * i] = wrappingSum(mix[2 * i], mixValue(left[i]));
        mix[2 * i + 1] = wrappingSum(mix[2 * i + 1], mixValue(right[i]));
    }
}

EFFECTS_VECTOR_VERSIONS void addMono(int32_t* mix, const float* left, const float* right,
                                     int32_t frames) {
    for (int32_t i = 0; i < frames; ++i)
        mix[i] = wrappingSum(mix[i], mixValue(0.5f * (left[i] + right[i])));
}

}  // namespace

void SendEffects::configure(int32_t rate, int32_t channels) {
    channels_ = channels == 1 ? 1 : 2;
    framesPerValue_ = rate >= HalfRateFrom ? 2 : 1;
    reverbHalved_ = rate >= QuarterRateFrom;
    reverb_.configure(rate / framesPerValue_ / (reverbHalved_ ? 2 : 1));
    chorus_.configure(rate / framesPerValue_);
    restartHalving();
}

void SendEffects::reset() {
    reverb_.reset();
    chorus_.reset();
    restartHalving();
}

void SendEffects::restartHalving() {
    framesWaiting_ = 0;
    std::fill(std::begin(waiting_), std::end(waiting_), 0.0f);
    frameOutput_.restart();
    reverbWaiting_ = 0;
    reverbWaitingValue_ = 0.0f;
    reverbOutput_.restart();
}

void SendEffects::process(int32_t* mix, const int32_t* sends, bool reverbSent, bool chorusSent,
                          int32_t frames) {
    process(mix, sends, reverbSent, chorusSent, {0.0f, 0.0f}, frames);
}

void SendEffects::process(int32_t* mix, const int32_t* sends, bool reverbSent, bool chorusSent,
                          const float (&fromMix)[2], int32_t frames) {
    bool reverbFed = reverbSent || fromMix[0] != 0.0f;
    bool chorusFed = chorusSent || fromMix[1] != 0.0f;
    if (!reverbFed && !chorusFed && idle()) {
        // What the halving still held is below half a step of the mix.
        restartHalving();
        return;
    }
    // A chunk's values fit the scratch at either rate.
    const int32_t chunk = ChunkFrames / 2 * framesPerValue_;
    for (int32_t done = 0; done < frames; done += chunk) {
        int32_t n = std::min(chunk, frames - done);
        processChunk(mix + channels_ * done, sends + 2 * done, reverbSent, chorusSent, fromMix, n);
    }
}

void SendEffects::takeSent(const int32_t* mix, const int32_t* sends, int32_t which, bool sent,
                           float fromMix, int32_t frames, float* values) {
    if (framesPerValue_ == 1) {
        frameInputs(mix, channels_, sends, which, sent, fromMix, values, frames);
        return;
    }
    int32_t count = (framesWaiting_ + frames) / 2;
    // A frame left waiting by the last call pairs with this one's first.
    int32_t paired = std::min(framesWaiting_, count);
    if (paired)
        values[0] = 0.5f * (waiting_[which] +
                            frameInput(mix, channels_, sends, which, sent, fromMix, 0));
    halvedInputs(mix + channels_ * paired, channels_, sends + 2 * paired, which, sent, fromMix,
                 values + paired, count - paired);
    if ((framesWaiting_ + frames) % 2)
        waiting_[which] = frameInput(mix, channels_, sends, which, sent, fromMix, frames - 1);
}

void SendEffects::processChunk(int32_t* mix, const int32_t* sends, bool reverbSent,
                               bool chorusSent, const float (&fromMix)[2], int32_t frames) {
    int32_t values = (framesPerValue_ == 1) ? frames : (framesWaiting_ + frames) / 2;
    bool reverbFed = reverbSent || fromMix[0] != 0.0f;
    bool chorusFed = chorusSent || fromMix[1] != 0.0f;
    const float* reverbInput = reverbFed ? reverbInput_ : nullptr;
    const float* chorusInput = chorusFed ? chorusInput_ : nullptr;
    if (reverbFed) takeSent(mix, sends, 0, reverbSent, fromMix[0], frames, reverbInput_);
    // Songs whose channels all send alike send both effects the same share of the mix: taken
    // once, it serves both.
    if (reverbFed && chorusFed && !reverbSent && !chorusSent && fromMix[0] == fromMix[1]) {
        chorusInput = reverbInput_;
        waiting_[1] = waiting_[0];
    } else if (chorusFed) {
        takeSent(mix, sends, 1, chorusSent, fromMix[1], frames, chorusInput_);
    }
    if (framesPerValue_ == 2) {
        // An effect that is not fed now leaves silence waiting.
        if (!reverbFed) waiting_[0] = 0.0f;
        if (!chorusFed) waiting_[1] = 0.0f;
        framesWaiting_ = (framesWaiting_ + frames) % 2;
    }

    if (reverbHalved_) {
        reverbAtHalfRate(reverbInput, values);
    } else {
        std::fill(left_, left_ + values, 0.0f);
        std::fill(right_, right_ + values, 0.0f);
        reverb_.process(reverbInput, left_, right_, values);
    }
    chorus_.process(chorusInput, left_, right_, values);

    if (framesPerValue_ == 1) {
        (channels_ == 1 ? addMono : addStereo)(mix, left_, right_, frames);
        return;
    }
    auto addRun = channels_ == 1 ? addExpandedMono : addExpandedStereo;
    frameOutput_.give(
        left_, right_, values, frames,
        [&](int32_t frame, float left, float right) { addFrame(mix, frame, left, right); },
        [&](int32_t at, int32_t count, float lastLeft, float lastRight) {
            addRun(mix + channels_ * at, left_, right_, lastLeft, lastRight, count);
        });
}

void SendEffects::reverbAtHalfRate(const float* input, int32_t values) {
    int32_t count = (reverbWaiting_ + values) / 2;
    if (input) {
        // A value left waiting by the last call pairs with this one's first.
        int32_t paired = std::min(reverbWaiting_, count);
        if (paired) reverbHalf_[0] = 0.5f * (reverbWaitingValue_ + input[0]);
        if (count > paired)
            halvePairs(input + 2 * paired - reverbWaiting_, reverbHalf_ + paired, count - paired);
        if (values && (reverbWaiting_ + values) % 2) reverbWaitingValue_ = input[values - 1];
    } else {
        reverbWaitingValue_ = 0.0f;
    }
    reverbWaiting_ = (reverbWaiting_ + values) % 2;

    std::fill(reverbLeft_, reverbLeft_ + count, 0.0f);
    std::fill(reverbRight_, reverbRight_ + count, 0.0f);
    reverb_.process(input ? reverbHalf_ : nullptr, reverbLeft_, reverbRight_, count);
    reverbOutput_.give(
        reverbLeft_, reverbRight_, count, values,
        [&](int32_t at, float left, float right) {
            left_[at] = left;
            right_[at] = right;
        },
        [&](int32_t at, int32_t n, float lastLeft, float lastRight) {
            expand(left_ + at, reverbLeft_, lastLeft, n);
            expand(right_ + at, reverbRight_, lastRight, n);
        });
}

void SendEffects::addFrame(int32_t* mix, int32_t frame, float left, float right) const {
    if (channels_ == 1) {
        mix[frame] = wrappingSum(mix[frame], mixValue(0.5f * (left + right)));
    } else {
        mix[2 * frame] = wrappingSum(mix[2 * frame], mixValue(left));
        mix[2 * frame + 1] = wrappingSum(mix[2 * frame + 1], mixValue(right));
    }
}
