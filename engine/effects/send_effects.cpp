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

// One value of each pair (`which` 0 or 1), as floats.
EFFECTS_VECTOR_VERSIONS void takeFromPairs(const int32_t* pairs, int32_t which, float* out,
                                           int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) out[i] = float(pairs[2 * i + which]);
}

// The mean of each two successive frames of one value of each pair.
EFFECTS_VECTOR_VERSIONS void takeMeansFromPairs(const int32_t* pairs, int32_t which, float* out,
                                                int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        out[i] = 0.5f * (float(pairs[4 * i + which]) + float(pairs[4 * i + 2 + which]));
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
    if (!reverbSent && !chorusSent && idle()) {
        // What the halving still held is below half a step of the mix.
        restartHalving();
        return;
    }
    for (int32_t done = 0; done < frames; done += ChunkFrames) {
        int32_t n = std::min(ChunkFrames, frames - done);
        processChunk(mix + channels_ * done, sends + 2 * done, reverbSent, chorusSent, n);
    }
}

int32_t SendEffects::takeSent(const int32_t* sends, int32_t which, int32_t frames,
                              float* values) {
    if (framesPerValue_ == 1) {
        takeFromPairs(sends, which, values, frames);
        return frames;
    }
    int32_t count = (framesWaiting_ + frames) / 2;
    // A frame left waiting by the last call pairs with this one's first.
    int32_t paired = std::min(framesWaiting_, count);
    if (paired) values[0] = 0.5f * (waiting_[which] + float(sends[which]));
    takeMeansFromPairs(sends + 2 * paired, which, values + paired, count - paired);
    if ((framesWaiting_ + frames) % 2) waiting_[which] = float(sends[2 * (frames - 1) + which]);
    return count;
}

void SendEffects::processChunk(int32_t* mix, const int32_t* sends, bool reverbSent,
                               bool chorusSent, int32_t frames) {
    int32_t values = (framesPerValue_ == 1) ? frames : (framesWaiting_ + frames) / 2;
    if (reverbSent) takeSent(sends, 0, frames, reverbInput_);
    if (chorusSent) takeSent(sends, 1, frames, chorusInput_);
    if (framesPerValue_ == 2) {
        // A send that is not used now leaves silence waiting.
        if (!reverbSent) waiting_[0] = 0.0f;
        if (!chorusSent) waiting_[1] = 0.0f;
        framesWaiting_ = (framesWaiting_ + frames) % 2;
    }

    std::fill(left_, left_ + values, 0.0f);
    std::fill(right_, right_ + values, 0.0f);
    reverb_.process(reverbSent ? reverbInput_ : nullptr, left_, right_, values);
    chorus_.process(chorusSent ? chorusInput_ : nullptr, left_, right_, values);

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
