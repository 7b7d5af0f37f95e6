#include "library/caller_output.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/playback/mix_buffer.h"
#include "engine/playback/song_player.h"
#include "output/converters.h"

namespace {

// Mix values have their full scale at +-2^28.
constexpr float FloatScale = 1.0f / float(1 << 28);

struct CallerSpace {
    bool floatSamples = false;
    int32_t frameBytes = 4;
    SampleConverter toIntegers = nullptr;

    uint8_t* buffer = nullptr;  // null: frames are dropped
    int32_t wanted = 0;
    int32_t taken = 0;

    // The ring: a block's frames that the caller's space had no room for. The song loop
    // writes only while the ring is empty (the space takes the ring's frames first, and the
    // loop pauses once the space is full), so they always start at the ring's start.
    alignas(16) uint8_t kept[MixBufferFrames * 2 * sizeof(int32_t)];
    int32_t keptFrames = 0;
    int32_t keptStart = 0;
};

CallerSpace space;

// In place: each float goes where its mix value was.
void toFloats(int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        float sample = std::min(std::max(float(values[i]) * FloatScale, -1.0f), 1.0f);
        std::memcpy(values + i, &sample, sizeof sample);
    }
}

void hand_over(const uint8_t* frames, int32_t count) {
    if (space.buffer)
        std::memcpy(space.buffer + size_t(space.taken) * size_t(space.frameBytes), frames,
                    size_t(count) * size_t(space.frameBytes));
    space.taken += count;
}

void callerWrite(int32_t* values, int32_t frames) {
    int32_t count = valuesPerBlock(callerOutput, frames);
    if (space.floatSamples)
        toFloats(values, count);
    else
        space.toIntegers(values, count);
    const auto* converted = reinterpret_cast<const uint8_t*>(values);
    int32_t toSpace = std::min(frames, space.wanted - space.taken);
    hand_over(converted, toSpace);
    space.keptStart = 0;
    space.keptFrames = frames - toSpace;
    std::memcpy(space.kept, converted + size_t(toSpace) * size_t(space.frameBytes),
                size_t(space.keptFrames) * size_t(space.frameBytes));
    if (space.taken == space.wanted) pauseAfterBlock = true;
}

int32_t openNothing() { return 0; }
void nothing() {}

}  // namespace

OutputMode callerOutput = {44100, EncodingSigned | Encoding16Bit, -1, "caller's buffer", '\0',
                           "", openNothing, nothing, callerWrite, nothing, nothing};

void set_caller_format(int32_t rate, bool floatSamples, int32_t channels) {
    int32_t encoding = EncodingSigned | Encoding16Bit;
    if (channels == 1) encoding |= EncodingMono;
    // The converters store little-endian bytes unless told to swap them.
    if constexpr (std::endian::native == std::endian::big) encoding |= EncodingByteSwap;
    callerOutput.rate = rate;
    callerOutput.encoding = encoding;
    space.floatSamples = floatSamples;
    space.toIntegers = converterFor(encoding);
    space.frameBytes = channels * (floatSamples ? 4 : 2);
    drop_kept_frames();
}

int32_t caller_frame_bytes() { return space.frameBytes; }

void aim_caller_output(uint8_t* buffer, int32_t frames) {
    space.buffer = buffer;
    space.wanted = frames;
    space.taken = 0;
    pauseAfterBlock = false;
    int32_t fromRing = std::min(frames, space.keptFrames);
    hand_over(space.kept + size_t(space.keptStart) * size_t(space.frameBytes), fromRing);
    space.keptStart += fromRing;
    space.keptFrames -= fromRing;
}

int32_t caller_frames_taken() { return space.taken; }

void drop_kept_frames() {
    space.keptFrames = 0;
    space.keptStart = 0;
}
