/*
 * Carries the song loop's blocks into the caller's buffer: aim points at the free space and first
 * moves in frames kept from the last block, and write fills the rest, keeps the overflow and sets
 * pauseAfterBlock once the space is full. setFormat fixes the frame size and drops the kept
 * frames.
 */
#include "library/caller_output.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Scaled values are held within four times full scale, far inside 32 bits; every format clips
// at full scale anyway.
constexpr float ScaledLimit = float(1 << 30);

void scale(int32_t* values, int32_t count, float gain) {
    // Clamping before the cast keeps a large gain from overflowing int32.
    for (int32_t i = 0; i < count; ++i)
        values[i] = int32_t(std::clamp(float(values[i]) * gain, -ScaledLimit, ScaledLimit));
}

}  // namespace

CallerOutput::CallerOutput()
    : OutputMode(44100, EncodingSigned | Encoding16Bit, "caller's buffer", '\0', "") {
    setFormat(44100, false, 2);
}

void CallerOutput::handOver(int32_t* values, int32_t frames) {
    if (buffer_ && frames > 0) {
        int32_t count = frames * valuesPerFrame_;
        if (gain_ != 1.0f) scale(values, count, gain_);
        if (floatSamples_)
            toFloat32(values, count);
        else
            toIntegers_(values, count);
        std::memcpy(buffer_ + size_t(taken_) * size_t(frameBytes_), values,
                    size_t(frames) * size_t(frameBytes_));
    }
    // Counted even with a null buffer, so dropped frames still advance framesTaken.
    taken_ += frames;
}

void CallerOutput::write(int32_t* values, int32_t frames) {
    // Example: a block of 1024 frames with 300 frames of space left sends 300 to the caller and
    // keeps 724.
    int32_t toSpace = std::min(frames, wanted_ - taken_);
    keptStart_ = 0;
    keptFrames_ = frames - toSpace;
    std::memcpy(kept_, values + toSpace * valuesPerFrame_,
                size_t(keptFrames_) * size_t(valuesPerFrame_) * sizeof(int32_t));
    handOver(values, toSpace);
    // Testing equality is enough, because toSpace never lets taken_ pass wanted_.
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
    valuesPerFrame_ = channels;
    // Example: stereo floats take 8 bytes a frame, and mono 16-bit integers take 2.
    frameBytes_ = channels * (floatSamples ? 4 : 2);
    dropKeptFrames();
}

void CallerOutput::aim(uint8_t* buffer, int32_t frames) {
    buffer_ = buffer;
    wanted_ = frames;
    taken_ = 0;
    pauseAfterBlock = false;
    int32_t fromRing = std::min(frames, keptFrames_);
    handOver(kept_ + keptStart_ * valuesPerFrame_, fromRing);
    keptStart_ += fromRing;
    keptFrames_ -= fromRing;
}

void CallerOutput::dropKeptFrames() {
    keptFrames_ = 0;
    keptStart_ = 0;
}
