// The peak limiter's passes over a block of mix values (peak_limiter.cpp holds the rest, which
// works on groups of four frames): a plain version and, for x86 processors with AVX-512, a
// vector version, the best of them chosen once when the program starts. Each version gives
// exactly the plain one's values.
#pragma once

#include <cstdint>
#include <vector>

// Gains are summed in fixed point with 40 fraction bits, so that a window of gains that are
// all 1 gives exactly 1.
constexpr double LimiterGainUnit = 0x1p40;

// The sums of the frames' gains in units of 2^-40, four frames to a group and counted from the
// first frame of the first group: the sum over the frames before frame x is
// groupSums[x / 4] + (x % 4) * each[x / 4]. All are whole numbers below 2^53, so every sum is
// exact whatever the order of the additions.
struct LimiterGainSums {
    const double* groupSums;  // over the frames before each group
    const double* each;       // each frame's gain in a group; 0 past the last group
    int32_t windowEnd;        // the frame after the first frame's window
    int32_t width;            // frames of a window, ending at (and holding) its frame
};

// Room for the plain version's sums and gains of a block.
struct LimiterScratch {
    double* frameSums;
    double* frameGains;
};

struct PeakLimiterLoops {
    const char* name;
    // The largest magnitude among `count` values.
    double (*largestMagnitude)(const int32_t* values, int32_t count);
    // For each group of four frames among `frames` (the last group may hold fewer), `gain`
    // times the largest magnitude of its values (gain is at least 0).
    void (*groupPeaks)(const int32_t* values, int32_t channels, int32_t frames, double gain,
                       double* peaks);
    // The cut each group's window asks for: with the peaks of `groups` + `width` - 1 groups
    // in `groupPeaks` (which it overwrites), the highest peak of the group and the width - 1
    // groups after it, as 1 - Ceiling / peak (0 where that is within the ceiling).
    void (*windowCuts)(double* groupPeaks, int32_t groups, int32_t width, double* cuts);
    // Each of `count` cuts raised to at least the one before it times the release factor
    // (powers[0..3]: the factor to the powers 1 to 4), worked out four groups at a time,
    // starting from `last`, which becomes the last cut.
    void (*holdCuts)(double* cuts, int32_t count, double& last, const double* powers);
    // From the `groups` cuts (1 - gain), each frame's gain of a group in units of 2^-40 and
    // the sums over the groups before each (LimiterGainSums), `groups` + 1 of each.
    void (*sumGains)(const double* cuts, int32_t groups, double* each, double* groupSums);
    // Scales each frame by `gain` times the mean of the gains over its window, clamps to the
    // ceiling, and truncates toward zero. Frames whose windows hold only gains of 1 come out
    // exactly as trunc(value * gain).
    void (*applyGains)(int32_t* values, int32_t channels, int32_t frames,
                       const LimiterGainSums& sums, double gain, const LimiterScratch& scratch);
};

// The versions that this processor can execute, the plain one first and the one a limiter
// uses unless told otherwise last, so that tests can hold each of them to the plain one.
std::vector<const PeakLimiterLoops*> limiterLoopVersions();
const PeakLimiterLoops& bestLimiterLoops();
