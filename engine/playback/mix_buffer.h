// The accumulation buffer of a song player: 4096 frames of signed 32-bit values, two values per
// frame (left, right) for stereo output and one for mono, and beyond them the frames that the
// limiter looks ahead at. Voices add into it, and into the send buffer beside it what they
// send to the effects of their own; the effects and the limiter work on it before the output
// mode converts it in place.
#pragma once

#include <cstdint>

constexpr int32_t MixBufferFrames = 4096;
// Frames rendered after a block before it goes out, at most: the limiter's look-ahead.
constexpr int32_t MixLookAheadFrames = 320;

struct MixBuffer {
    int32_t values[2 * (MixBufferFrames + MixLookAheadFrames)];
    // The voices' own sends, a pair per frame (reverberation, chorus), valid from frame
    // effectsDone to sendsValid (cleared as voices come to send).
    int32_t sends[2 * (MixBufferFrames + MixLookAheadFrames)];
    // Frames rendered and not yet handed to the output: up to 4095 plus the look-ahead. The
    // write position is values + bufferedFrames frames.
    int32_t bufferedFrames = 0;
    // Frames from the start into which the effects have been added.
    int32_t effectsDone = 0;
    int32_t sendsValid = 0;
};
