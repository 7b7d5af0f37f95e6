// The gain of frame i is the mean of a smoothed "allowed gain" over the look-ahead window
// that ends at i. The allowed gain of frame k is Ceiling / (the highest peak among frames k to
// k + lookAhead), at most 1, and it rises back towards 1 no faster than the release lets it:
// its cut (1 - gain) is at least the cut of the frame before times the release factor, which
// is worked out four frames at a time (a running maximum with a factor, in two steps within
// the four, then what comes from before), not one frame after another.
// Every frame k whose window reaches a peak has an allowed gain at or below that peak's own
// (Ceiling / peak), so their mean, the gain at the peak, is low enough too: the gain reaches
// its lowest at the peak in a straight line over the look-ahead, and a peak never passes the
// ceiling.
//
// The smoothed gains are summed in fixed point with 40 fraction bits, so that a window of
// gains that are all 1 gives exactly 1. The gains before a block are worked out again from the
// same peaks in every call, so that only the cut before them is kept between calls.
#include "engine/effects/peak_limiter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/effects/vector_versions.h"


namespace {

constexpr double GainUnit = 0x1p40;
// A gain on its way back this close to 1 is 1 (a cut this small is none): the step is below
// half a 16-bit step for any value within full scale, and the values are exact again 0.9 s
// after the deepest cut.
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

// The window peaks as the cuts of the gain they ask for (0 where they are within the ceiling;
// a peak of 0 gives an infinite quotient, and a cut of 0 too).
EFFECTS_VECTOR_VERSIONS void cutsFor(double* peaks, int32_t count) {
    const double ceiling = PeakLimiter::Ceiling;
    for (int32_t i = 0; i < count; ++i) peaks[i] = std::max(0.0, 1.0 - ceiling / peaks[i]);
}

// A cut after the release has let it rise for the frames that `factor` stands for.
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

// sums[i + 1] = sums[i] + the gain of frame i in units of 2^-40 (whole numbers below 2^53,
// so that every sum is exact whatever the order of the additions: four at a time).
EFFECTS_VECTOR_VERSIONS void sumGains(const double* cuts, int32_t count, double* sums) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        double q0 = std::trunc((1.0 - cuts[i]) * GainUnit);
        double q1 = std::trunc((1.0 - cuts[i + 1]) * GainUnit);
        double q2 = std::trunc((1.0 - cuts[i + 2]) * GainUnit);
        double q3 = std::trunc((1.0 - cuts[i + 3]) * GainUnit);
        double before = sums[i];
        sums[i + 1] = before + q0;
        sums[i + 2] = before + (q0 + q1);
        sums[i + 3] = before + (q0 + q1 + q2);
        sums[i + 4] = before + ((q0 + q1) + (q2 + q3));
    }
    for (; i < count; ++i) sums[i + 1] = sums[i] + std::trunc((1.0 - cuts[i]) * GainUnit);
}

// Each frame's gain is the mean of the smoothed gains over its window (from the prefix sums
// in units of 2^-40, all whole numbers below 2^53 and so exact); a window of gains that are
// all 1 sums to exactly width units and leaves the scaled values as they are.
EFFECTS_VECTOR_VERSIONS void applyGains(int32_t* values, int32_t channels, int32_t frames,
                                        const double* sums, int32_t width, double gain,
                                        double* frameGains) {
    // From what the window lacks of a full one: exactly 1 when it lacks nothing.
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
    lookAhead_ = std::clamp(int32_t(std::lround(rate * LookAheadSeconds)), 1, MaxLookAheadFrames);
    double factor = std::exp(-1.0 / (ReleaseSeconds * std::max(rate, 1)));
    for (int32_t n = 0; n < 4; ++n) releasePowers_[n] = std::pow(factor, n + 1);
    reset();
}

void PeakLimiter::reset() {
    std::fill(std::begin(peakHistory_), std::end(peakHistory_), 0.0);
    cutBeforeHistory_ = 0.0;
    atRest_ = true;
}

void PeakLimiter::process(int32_t* values, int32_t frames, int32_t following, double gain) {
    const int32_t lookAhead = lookAhead_;
    frames = std::clamp(frames, 0, MaxBlockFrames);
    following = std::clamp(following, 0, lookAhead);
    if (frames == 0) return;

    if (atRest_ && largestMagnitude(values, (frames + following) * channels_) * gain <= Ceiling) {
        // Peaks within the ceiling all allow a gain of 1; which ones they were no longer
        // matters.
        std::fill(peakHistory_, peakHistory_ + lookAhead, 0.0);
        if (gain != 1.0) scale(values, frames * channels_, gain);
        return;
    }

    // Frame peaks (after the gain) from the first history frame (index 0) to the end of the
    // look-ahead; the frames past the end of the stream are silence.
    const int32_t total = lookAhead + frames + lookAhead;
    double* peaks = peaks_;
    std::copy(peakHistory_, peakHistory_ + lookAhead, peaks);
    double* blockPeaks = peaks + lookAhead;
    if (channels_ == 1) {
        for (int32_t i = 0; i < frames + following; ++i)
            blockPeaks[i] = std::abs(double(values[i])) * gain;
    } else {
        for (int32_t i = 0; i < frames + following; ++i)
            blockPeaks[i] = gain * std::max(std::abs(double(values[2 * i])),
                                            std::abs(double(values[2 * i + 1])));
    }
    std::fill(blockPeaks + frames + following, peaks + total, 0.0);

    // The highest peak of each window of lookAhead + 1 frames, for the windows that start at
    // indices 0 .. lookAhead + frames - 1: the maxima of each stretch of `width` frames up to
    // an index and from it, combined (two passes, no test per frame on the window).
    const int32_t width = lookAhead + 1;
    const int32_t windows = lookAhead + frames;
    double* upTo = peaksUpTo_;
    double* windowPeaks = windowPeaks_;
    for (int32_t start = 0; start < total; start += width) {
        int32_t end = std::min(start + width, total);
        double highest = 0;
        for (int32_t i = start; i < end; ++i) upTo[i] = highest = std::max(highest, peaks[i]);
        highest = 0;
        for (int32_t i = end - 1; i >= start; --i)
            windowPeaks[i] = highest = std::max(highest, peaks[i]);
    }
    // From a window's start to the end of its stretch, and from the next stretch's start to
    // the window's end.
    for (int32_t i = 0; i < windows; ++i)
        windowPeaks[i] = std::max(windowPeaks[i], upTo[i + lookAhead]);

    // Cuts, held by the release, and the gains summed from the first history frame on. The
    // frame before the next call's history is frame frames - lookAhead - 1, index frames - 1.
    double* cuts = windowPeaks;
    cutsFor(cuts, windows);
    double before = cutBeforeHistory_;
    holdCuts(cuts, frames, before, releasePowers_);
    cutBeforeHistory_ = before;
    holdCuts(cuts + frames, windows - frames, before, releasePowers_);
    double* sums = gainSums_;
    sums[0] = 0;
    sumGains(cuts, windows, sums);

    applyGains(values, channels_, frames, sums, width, gain, peaksUpTo_);
    std::copy(peaks + frames, peaks + frames + lookAhead, peakHistory_);
    atRest_ = sums[windows] - sums[windows - width] == double(width) * GainUnit;
}
