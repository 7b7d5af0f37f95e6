#include "library/caller_output.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Mix values have their full scale at +-2^28.
constexpr float FloatScale = 1.0f / float(1 << 28);

// In place: each float goes where its mix value was.
void toFloats(int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        float sample = std::min(std::max(float(values[i]) * FloatScale, -1.0f), 1.0f);
        std::memcpy(values + i, &sample, sizeof sample);
    }
}

}  // namespace

CallerOutput::CallerOutput()
    : OutputMode(44100, EncodingSigned | Encoding16Bit, "caller's buffer", '\0', "") {
    setFormat(44100, false, 2);
}

void CallerOutput::handOver(const uint8_t* frames, int32_t count) {
    if (buffer_)
        std::memcpy(buffer_ + size_t(taken_) * size_t(frameBytes_), frames,
                    size_t(count) * size_t(frameBytes_));
    taken_ += count;
}

void CallerOutput::write(int32_t* values, int32_t frames) {
    int32_t count = valuesPerBlock(*this, frames);
    if (floatSamples_)
        toFloats(values, count);
    else
        toIntegers_(values, count);
    const auto* converted = reinterpret_cast<const uint8_t*>(values);
    int32_t toSpace = std::min(frames, wanted_ - taken_);
    handOver(converted, toSpace);
    keptStart_ = 0;
    keptFrames_ = frames - toSpace;
    std::memcpy(kept_, converted + size_t(toSpace) * size_t(frameBytes_),
                size_t(keptFrames_) * size_t(frameBytes_));
    if (taken_ == wanted_) pauseAfterBlock = true;
}

void CallerOutput::setFormat(int32_t frameRate, bool floatSamples, int32_t channels) {
    int32_t flags = EncodingSigned | Encoding16Bit;
    if (channels == 1) flags |= EncodingMono;
    // The converters store little-endian bytes unless told to swap them.
    if constexpr (std::endian::native == std::endian::big) flags |= EncodingByteSwap;
    rate = frameRate;
    encoding = flags;
    floatSamples_ = floatSamples;
    toIntegers_ = converterFor(flags);
    frameBytes_ = channels * (floatSamples ? 4 : 2);
    dropKeptFrames();
}

void CallerOutput::aim(uint8_t* buffer, int32_t frames) {
    buffer_ = buffer;
    wanted_ = frames;
    taken_ = 0;
    pauseAfterBlock = false;
    int32_t fromRing = std::min(frames, keptFrames_);
    handOver(kept_ + size_t(keptStart_) * size_t(frameBytes_), fromRing);
    keptStart_ += fromRing;
    keptFrames_ -= fromRing;
}

void CallerOutput::dropKeptFrames() {
    keptFrames_ = 0;
    keptStart_ = 0;
}
