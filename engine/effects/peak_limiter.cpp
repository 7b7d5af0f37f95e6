// The gain of frame i is the mean of a held "allowed gain" over the look-ahead window of
// frames that ends at i. The allowed gain is worked out for groups of four frames: a group's
// cut (1 - gain) is at least the cut that the highest peak among it and the frames of the next
// windowGroups_ - 1 groups asks for (1 - Ceiling / peak), a stretch that holds every frame
// within the ramp after any of the group's frames; and it falls back towards 0 no faster than
// the release lets it (at least the cut of the group before times the release factor, worked
// out four groups at a time). Every frame whose window reaches a peak then has a gain at or
// below that peak's Ceiling / peak, so their mean, the gain at the peak, is low enough too:
// the gain reaches its lowest at the peak in a straight line over the window, and a peak
// never passes the ceiling.
//
// The gains are summed in fixed point with 40 fraction bits, so that a window of gains that
// are all 1 gives exactly 1. The groups before a call are worked out again from the same peaks
// in every call, so that only the cut before them is kept.
#include "engine/effects/peak_limiter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/effects/vector_versions.h"


namespace {

constexpr double GainUnit = 0x1p40;
// A cut on its way back this small is none: the step is below half a 16-bit step for any
// value within full scale, and the values are exact again 0.9 s after the deepest cut.
constexpr double SmallestCut = 0x1p-16;
constexpr double ReleaseSeconds = 0.08;
constexpr double LookAheadSeconds = 0.0015;

// The largest magnitude among `count` values.
EFFECTS_VECTOR_VERSIONS double largestMagnitude(const int32_t* values, int32_t count) {
    int32_t highest = 0, lowest = 0;
    for (int32_t i = 0; i < count; ++i) {
        highest = std::max(highest, values[i]);
        lowest = std::min(lowest, values[i]);
    }
    return std::max(double(highest), -double(lowest));
}

// Each frame's peak times `gain`.
EFFECTS_VECTOR_VERSIONS void framePeaks(const int32_t* values, int32_t channels, int32_t frames,
                                        double gain, double* peaks) {
    if (channels == 1) {
        for (int32_t i = 0; i < frames; ++i) peaks[i] = gain * std::abs(double(values[i]));
    } else {
        for (int32_t i = 0; i < frames; ++i)
            peaks[i] = gain * std::max(std::abs(double(values[2 * i])),
                                       std::abs(double(values[2 * i + 1])));
    }
}

// The cut each group's window asks for: the highest peak of the group and the width - 1 groups
// after it, as 1 - Ceiling / peak (0 where it is within the ceiling; a peak of 0 gives an
// infinite quotient, and a cut of 0 too). The highest peaks of the windows come from those of
// spans that double in length, in place, and two overlapping spans for each window: a few
// passes instead of one per group of the window, and the same maxima.
EFFECTS_VECTOR_VERSIONS void windowCuts(const double* framePeaks, int32_t groups, int32_t width,
                                        double* groupPeaks, double* cuts) {
    const int32_t count = groups + width - 1;
    for (int32_t g = 0; g < count; ++g)
        groupPeaks[g] = std::max(std::max(framePeaks[4 * g], framePeaks[4 * g + 1]),
                                 std::max(framePeaks[4 * g + 2], framePeaks[4 * g + 3]));
    // groupPeaks[g] becomes the highest peak of the `span` groups from g on.
    int32_t span = 1;
    for (; 2 * span <= width; span *= 2)
        for (int32_t g = 0; g + 2 * span <= count; ++g)
            groupPeaks[g] = std::max(groupPeaks[g], groupPeaks[g + span]);
    const int32_t rest = width - span;
    for (int32_t g = 0; g < groups; ++g) cuts[g] = std::max(groupPeaks[g], groupPeaks[g + rest]);
    const double ceiling = PeakLimiter::Ceiling;
    for (int32_t g = 0; g < groups; ++g) cuts[g] = std::max(0.0, 1.0 - ceiling / cuts[g]);
}

// A cut after the release has let it fall for the groups that `factor` stands for.
inline double released(double cut, double factor) {
    double next = cut * factor;
    return next < SmallestCut ? 0.0 : next;
}

// Each cut raised to at least the one before it times `factor` (powers[0..3]: the factor to
// the powers 1 to 4), starting from `before`, which becomes the last cut.
void holdCuts(double* cuts, int32_t count, double& before, const double* powers) {
    const double k = powers[0], k2 = powers[1], k3 = powers[2], k4 = powers[3];
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        double a0 = cuts[i], a1 = cuts[i + 1], a2 = cuts[i + 2], a3 = cuts[i + 3];
        double t1 = std::max(a1, released(a0, k));
        double t2 = std::max(a2, released(a1, k));
        double t3 = std::max(a3, released(a2, k));
        double u2 = std::max(t2, released(a0, k2));
        double u3 = std::max(t3, released(t1, k2));
        cuts[i] = std::max(a0, released(before, k));
        cuts[i + 1] = std::max(t1, released(before, k2));
        cuts[i + 2] = std::max(u2, released(before, k3));
        cuts[i + 3] = before = std::max(u3, released(before, k4));
    }
    for (; i < count; ++i) cuts[i] = before = std::max(cuts[i], released(before, k));
}

// The sums of the frames' gains in units of 2^-40 (whole numbers below 2^53, so that every
// sum is exact whatever the order of the additions): frameSums[f] is the sum over the frames
// before f, counted from the first history frame, four frames to a group.
EFFECTS_VECTOR_VERSIONS void sumGains(const double* cuts, int32_t groups, double* groupSums,
                                      double* frameSums) {
    groupSums[0] = 0;
    for (int32_t g = 0; g < groups; ++g)
        groupSums[g + 1] = groupSums[g] + 4.0 * std::trunc((1.0 - cuts[g]) * GainUnit);
    for (int32_t g = 0; g < groups; ++g) {
        double each = std::trunc((1.0 - cuts[g]) * GainUnit);
        for (int32_t j = 0; j < 4; ++j) frameSums[4 * g + j] = groupSums[g] + j * each;
    }
    frameSums[4 * groups] = groupSums[groups];
}

// Each frame's gain is the mean of the gains over its window of `width` frames, from the sums
// (`sums` indexed by frame, the window of frame i from sums[i] to sums[i + width]); a window
// of gains that are all 1 lacks nothing of a full one and leaves the scaled values as they are.
EFFECTS_VECTOR_VERSIONS void applyGains(int32_t* values, int32_t channels, int32_t frames,
                                        const double* sums, int32_t width, double gain,
                                        double* frameGains) {
    const double fullWindow = double(width) * GainUnit;
    const double perUnit = 1.0 / fullWindow;
    for (int32_t i = 0; i < frames; ++i)
        frameGains[i] = gain * (1.0 - (fullWindow - (sums[i + width] - sums[i])) * perUnit);
    // The conversion truncates toward zero.
    const double ceiling = PeakLimiter::Ceiling;
    if (channels == 1) {
        for (int32_t i = 0; i < frames; ++i) {
            double limited = double(values[i]) * frameGains[i];
            values[i] = int32_t(std::min(std::max(limited, -ceiling), ceiling));
        }
    } else {
        for (int32_t i = 0; i < frames; ++i) {
            double left = double(values[2 * i]) * frameGains[i];
            double right = double(values[2 * i + 1]) * frameGains[i];
            values[2 * i] = int32_t(std::min(std::max(left, -ceiling), ceiling));
            values[2 * i + 1] = int32_t(std::min(std::max(right, -ceiling), ceiling));
        }
    }
}

EFFECTS_VECTOR_VERSIONS void scale(int32_t* values, int32_t count, double gain) {
    for (int32_t i = 0; i < count; ++i)
        values[i] = int32_t(std::min(std::max(double(values[i]) * gain, -0x1p31), 0x1p31 - 1));
}

}  // namespace

void PeakLimiter::configure(int32_t rate, int32_t channels) {
    channels_ = channels == 1 ? 1 : 2;
    ramp_ = std::clamp(int32_t(std::lround(rate * LookAheadSeconds)), 1, MaxLookAheadFrames - 7);
    historyGroups_ = (ramp_ + Group - 1) / Group;
    windowGroups_ = (Group - 1 + ramp_) / Group + 1;
    double factor = std::exp(-double(Group) / (ReleaseSeconds * std::max(rate, 1)));
    for (int32_t n = 0; n < 4; ++n) releasePowers_[n] = std::pow(factor, n + 1);
    reset();
}

void PeakLimiter::reset() {
    std::fill(std::begin(peakHistory_), std::end(peakHistory_), 0.0);
    cutBeforeHistory_ = 0.0;
    atRest_ = true;
}

void PeakLimiter::process(int32_t* values, int32_t frames, int32_t following, double gain) {
    frames = std::clamp(frames, 0, MaxBlockFrames);
    following = std::clamp(following, 0, lookAheadFrames());
    if (frames == 0) return;
    const int32_t historyFrames = Group * historyGroups_;

    if (atRest_ && largestMagnitude(values, (frames + following) * channels_) * gain <= Ceiling) {
        // Peaks within the ceiling all allow a gain of 1; which ones they were no longer
        // matters.
        std::fill(peakHistory_, peakHistory_ + historyFrames, 0.0);
        if (gain != 1.0) scale(values, frames * channels_, gain);
        return;
    }

    // Frame peaks (after the gain) from the first history frame to the end of the last window;
    // the frames past the end of the stream are silence.
    const int32_t callGroups = (frames + Group - 1) / Group;
    const int32_t groups = historyGroups_ + callGroups;
    const int32_t peakFrames = Group * (groups + windowGroups_ - 1);
    double* peaks = framePeaks_;
    const int32_t known = std::min(frames + following, peakFrames - historyFrames);
    std::copy(peakHistory_, peakHistory_ + historyFrames, peaks);
    framePeaks(values, channels_, known, gain, peaks + historyFrames);
    std::fill(peaks + historyFrames + known, peaks + peakFrames, 0.0);

    // The cuts of the groups, held by the release. The group before the next call's history
    // is the one before call frame `frames`.
    windowCuts(peaks, groups, windowGroups_, groupPeaks_, cuts_);
    const int32_t split = frames / Group;
    double before = cutBeforeHistory_;
    holdCuts(cuts_, split, before, releasePowers_);
    cutBeforeHistory_ = before;
    holdCuts(cuts_ + split, groups - split, before, releasePowers_);

    sumGains(cuts_, groups, groupSums_, frameSums_);
    applyGains(values, channels_, frames, frameSums_ + historyFrames - ramp_, ramp_ + 1, gain,
               frameGains_);

    std::copy(peaks + frames, peaks + frames + historyFrames, peakHistory_);
    atRest_ = cutBeforeHistory_ == 0.0 &&
              std::all_of(cuts_ + split, cuts_ + groups, [](double cut) { return cut == 0.0; });
}
