// A look-ahead peak limiter for the mix buffer's 32-bit values (full scale +-2^28), so that
// no amplification makes the output clip: where the mix would pass the ceiling, the gain
// falls in a straight line over the look-ahead before the peak and rises again smoothly
// (exponentially) after it; where it would not, the values pass exactly as they are.
//
// The limiter adds no delay. Its caller renders the look-ahead frames before it limits a
// block: process() reads the frames that follow the block, and changes only the block. Both
// channels of a stereo frame get the same gain, so the picture stays where it was.
#pragma once

#include <cstdint>

#include "engine/effects/limiter_loops.h"

class PeakLimiter {
public:
    // The highest magnitude the limiter lets through: one 16-bit step below full scale, so
    // that no 16-bit sample reaches 32767 or -32768 and no float sample reaches 1.0.
    static constexpr int32_t Ceiling = (1 << 28) - (1 << 13) - 1;
    // Frames of the longest block and of the longest look-ahead (at the highest rate).
    static constexpr int32_t MaxBlockFrames = 4096;
    static constexpr int32_t MaxLookAheadFrames = 320;

    // Prepares the limiter for `rate` Hz and `channels` (1 or 2) values per frame, at rest.
    void configure(int32_t rate, int32_t channels);
    // Back at rest: the gain is 1 and nothing that came before counts.
    void reset();

    // Frames over which the gain falls to a peak's: about 1.5 ms.
    int32_t rampFrames() const { return ramp_; }
    // Frames after a block that process() wants to see: the ramp, rounded up to whole groups
    // of four frames.
    int32_t lookAheadFrames() const { return Group * windowGroups_; }

    // Scales `frames` frames (at most MaxBlockFrames) of `values` in place by `gain` (the
    // part of the master volume that is applied to the finished mix) and limits them. The
    // `following` frames after them (at most lookAheadFrames(); fewer only where the stream
    // ends) are read as the look-ahead and left unchanged; they come again, first, in the
    // next call. Where the limiter has nothing to do, each value becomes exactly
    // trunc(value * gain); with a gain of 1 nothing is written at all. The gain is at least 0.
    // Allocates nothing.
    void process(int32_t* values, int32_t frames, int32_t following, double gain = 1.0);

    // Passes over the block in another version (limiterLoopVersions()), which gives the same
    // values: for tests.
    void useLoops(const PeakLimiterLoops& loops) { loops_ = &loops; }

    // Whether the gain is 1 and nothing seen still lowers it.
    bool atRest() const { return atRest_; }

private:
    // The gain's cut is worked out for groups of four frames; a call's groups begin at its
    // first frame (the song loop's blocks are whole groups, so the groups stay in step).
    static constexpr int32_t Group = 4;
    static constexpr int32_t MaxGroups =
        (MaxLookAheadFrames + MaxBlockFrames + 2 * MaxLookAheadFrames) / Group + 2;

    const PeakLimiterLoops* loops_ = &bestLimiterLoops();
    int32_t channels_ = 2;
    int32_t ramp_ = 66;           // frames over which the gain falls to a peak's (the window)
    int32_t historyGroups_ = 17;  // groups before a call whose gains its first frames use
    int32_t windowGroups_ = 18;   // groups whose peaks a group's cut covers
    // What is left of a cut of the gain after 1, 2, 3 and 4 groups of release.
    double releasePowers_[4] = {};

    // State between calls. The cuts of the groups before a call are worked out again from the
    // same peaks in every call, so that only the cut before them is kept.
    double peakHistory_[MaxLookAheadFrames + Group] = {};  // frame peaks of the history groups
    double cutBeforeHistory_ = 0.0;  // held cut (1 - gain) of the group before them
    bool atRest_ = true;

    // Scratch of one call, indexed from the first history group. The vector version reads up
    // to three groups past the sums it uses.
    double groupPeaks_[MaxGroups];
    double cuts_[MaxGroups];
    double groupSums_[MaxGroups + 4] = {};
    double eachGain_[MaxGroups + 4] = {};
    // The plain version's scratch.
    double frameSums_[MaxBlockFrames + MaxLookAheadFrames];
    double frameGains_[MaxBlockFrames];
};
