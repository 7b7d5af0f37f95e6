// The accumulation buffer of a song player: 4096 frames of signed 32-bit values, two values per
// frame (left, right) for stereo output and one for mono. Voices add into it; the output mode
// converts it in place.
#pragma once

#include <cstdint>

constexpr int32_t MixBufferFrames = 4096;

struct MixBuffer {
    int32_t values[2 * MixBufferFrames];
    // Frames rendered and not yet handed to the output, 0..4095 between calls. The write
    // position is values + bufferedFrames frames.
    int32_t bufferedFrames = 0;
};
