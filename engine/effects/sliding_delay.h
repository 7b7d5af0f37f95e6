// A delay line whose recent past is one contiguous stretch of memory, so that the effects read
// and write whole runs of values with plain loops, which the compiler turns into vector code:
// values are written at a position that only moves forward, and when the room ahead runs out
// the part still needed is moved back to the start (one copy per many runs, instead of a
// wrap-around test for every value).
#pragma once

#include <algorithm>
#include <cstdint>

template <int32_t Capacity>
class SlidingDelay {
public:
    // Keeps `kept` values readable behind the write position (the longest delay read, plus
    // the values an interpolation reads before it), and silences the line. Runs may then be
    // up to Capacity - kept values long.
    void configure(int32_t kept) {
        kept_ = std::clamp(kept, 1, Capacity - 1);
        clear();
    }

    void clear() {
        std::fill(values_, values_ + Capacity, 0.0f);
        at_ = kept_;
    }

    // Where the next `count` values go (count at most Capacity - kept); the values before it
    // are the past, the one just before it the latest.
    float* writeRun(int32_t count) {
        if (at_ + count > Capacity) {
            std::copy(values_ + at_ - kept_, values_ + at_, values_);
            at_ = kept_;
        }
        return values_ + at_;
    }

    // The position `delay` values back from the next write (delay 1 is the latest value).
    // Valid for delays up to kept, until the next writeRun.
    const float* past(int32_t delay) const { return values_ + at_ - delay; }

    // The run given by writeRun has been written.
    void advance(int32_t count) { at_ += count; }

private:
    float values_[Capacity];
    int32_t kept_ = 1;
    int32_t at_ = 1;
};
