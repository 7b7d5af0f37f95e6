// How long an effect goes on sounding once its input has stopped. An effect whose tail is over
// is idle: a call without input then does nothing at all, so an effect that nothing is sent
// to costs nothing.
#pragma once

#include <algorithm>
#include <cstdint>

class EffectTail {
public:
    // Frames of silent input after which the effect's output is silence.
    void setLength(int32_t frames) { length_ = std::max(frames, 1); }

    // Counts a call of `frames` frames with input or without; false when the effect is idle
    // and has no input, so that the call has nothing to do.
    bool sounds(bool input, int32_t frames) {
        if (input) {
            silentFrames_ = 0;
            idle_ = false;
            return true;
        }
        if (idle_) return false;
        silentFrames_ += frames;
        return true;
    }

    // Whether the tail has ended with the frames counted so far: the effect should go idle.
    bool over() const { return !idle_ && silentFrames_ >= length_; }

    void goIdle() {
        silentFrames_ = 0;
        idle_ = true;
    }
    bool idle() const { return idle_; }

private:
    int32_t length_ = 1;
    int32_t silentFrames_ = 0;
    bool idle_ = true;
};

// An effect's output level: 1 is the level meant for a send of 127, and it may go from 0 to 4.
inline float effectLevel(float level) { return std::clamp(level, 0.0f, 4.0f); }
