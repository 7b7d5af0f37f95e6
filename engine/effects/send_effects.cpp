#include "engine/effects/send_effects.h"

#include <algorithm>
#include <iterator>

#include "engine/effects/vector_versions.h"

namespace {

// Output rates from which the effects run at half the rate.
constexpr int32_t HalfRateFrom = 16000;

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

// The mean of each two successive values.
EFFECTS_VECTOR_VERSIONS void pairMeans(const float* values, float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = 0.5f * (values[2 * i] + values[2 * i + 1]);
}

// `count` values as twice as many frames: halfway from the value before (`last`, which
// becomes the last value), then the value.
EFFECTS_VECTOR_VERSIONS void expandToFrames(const float* values, int32_t count, float& last,
                                            float* frames) {
    if (count == 0) return;
    frames[0] = 0.5f * (last + values[0]);
    frames[1] = values[0];
    for (int32_t i = 1; i < count; ++i) {
        frames[2 * i] = 0.5f * (values[i - 1] + values[i]);
        frames[2 * i + 1] = values[i];
    }
    last = values[count - 1];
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
    reverb_.configure(rate / framesPerValue_);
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
    made_ = framesPerValue_ == 2 ? 2 : 0;
    std::fill(std::begin(madeLeft_), std::end(madeLeft_), 0.0f);
    std::fill(std::begin(madeRight_), std::end(madeRight_), 0.0f);
    lastLeft_ = lastRight_ = 0.0f;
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
    for (int32_t done = 0; done < frames; done += ChunkFrames) {
        int32_t n = std::min(ChunkFrames, frames - done);
        processChunk(mix + channels_ * done, sends + 2 * done, reverbSent, chorusSent, fromMix, n);
    }
}

void SendEffects::takeSent(const int32_t* mix, const int32_t* sends, int32_t which, bool sent,
                           float fromMix, int32_t frames, float* values) {
    if (framesPerValue_ == 1) {
        frameInputs(mix, channels_, sends, which, sent, fromMix, values, frames);
        return;
    }
    frameInputs(mix, channels_, sends, which, sent, fromMix, frameInput_, frames);
    int32_t count = (framesWaiting_ + frames) / 2;
    // A frame left waiting by the last call pairs with this one's first.
    int32_t paired = std::min(framesWaiting_, count);
    if (paired) values[0] = 0.5f * (waiting_[which] + frameInput_[0]);
    pairMeans(frameInput_ + paired, values + paired, count - paired);
    if ((framesWaiting_ + frames) % 2) waiting_[which] = frameInput_[frames - 1];
}

void SendEffects::processChunk(int32_t* mix, const int32_t* sends, bool reverbSent,
                               bool chorusSent, const float (&fromMix)[2], int32_t frames) {
    int32_t values = (framesPerValue_ == 1) ? frames : (framesWaiting_ + frames) / 2;
    bool reverbFed = reverbSent || fromMix[0] != 0.0f;
    bool chorusFed = chorusSent || fromMix[1] != 0.0f;
    if (reverbFed) takeSent(mix, sends, 0, reverbSent, fromMix[0], frames, reverbInput_);
    if (chorusFed) takeSent(mix, sends, 1, chorusSent, fromMix[1], frames, chorusInput_);
    if (framesPerValue_ == 2) {
        // An effect that is not fed now leaves silence waiting.
        if (!reverbFed) waiting_[0] = 0.0f;
        if (!chorusFed) waiting_[1] = 0.0f;
        framesWaiting_ = (framesWaiting_ + frames) % 2;
    }

    std::fill(left_, left_ + values, 0.0f);
    std::fill(right_, right_ + values, 0.0f);
    reverb_.process(reverbFed ? reverbInput_ : nullptr, left_, right_, values);
    chorus_.process(chorusFed ? chorusInput_ : nullptr, left_, right_, values);

    const float* outLeft = left_;
    const float* outRight = right_;
    if (framesPerValue_ == 2) {
        // Those made before come first; what the call does not take waits for the next.
        std::copy(madeLeft_, madeLeft_ + made_, frameLeft_);
        std::copy(madeRight_, madeRight_ + made_, frameRight_);
        expandToFrames(left_, values, lastLeft_, frameLeft_ + made_);
        expandToFrames(right_, values, lastRight_, frameRight_ + made_);
        int32_t total = made_ + 2 * values;
        made_ = total - frames;
        std::copy(frameLeft_ + frames, frameLeft_ + total, madeLeft_);
        std::copy(frameRight_ + frames, frameRight_ + total, madeRight_);
        outLeft = frameLeft_;
        outRight = frameRight_;
    }
    (channels_ == 1 ? addMono : addStereo)(mix, outLeft, outRight, frames);
}
