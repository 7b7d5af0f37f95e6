// The gain of frame i is the mean of a smoothed "allowed gain" over the look-ahead window
// that ends at i. The allowed gain of frame k is Ceiling / (the highest peak among frames k to
// k + lookAhead), at most 1, and it rises back towards 1 no faster than the release lets it.
// Every frame k whose window reaches a peak has an allowed gain at or below that peak's own
// (Ceiling / peak), so their mean, the gain at the peak, is low enough too: the gain reaches
// its lowest at the peak in a straight line over the look-ahead, and a peak never passes the
// ceiling.
//
// The smoothed gains are summed in fixed point with 40 fraction bits, so that a window of
// gains that are all 1 gives exactly 1, and the result does not depend on where the blocks
// begin: the gains before a block are worked out again from the same peaks in every call.
#include "engine/effects/peak_limiter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/effects/vector_versions.h"


namespace {

constexpr double GainUnit = 0x1p40;
// A gain on its way back this close to 1 is 1: the step is below half a 16-bit step for any
// value within full scale, and the values are exact again 0.9 s after the deepest cut.
constexpr double RestSnap = 1.0 - 0x1p-16;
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

EFFECTS_VECTOR_VERSIONS void scale(int32_t* values, int32_t count, double gain) {
    for (int32_t i = 0; i < count; ++i)
        values[i] = int32_t(std::clamp(std::trunc(double(values[i]) * gain), -0x1p31, 0x1p31 - 1));
}

}  // namespace

void PeakLimiter::configure(int32_t rate, int32_t channels) {
    channels_ = channels == 1 ? 1 : 2;
    lookAhead_ = std::clamp(int32_t(std::lround(rate * LookAheadSeconds)), 1, MaxLookAheadFrames);
    release_ = 1.0 - std::exp(-1.0 / (ReleaseSeconds * std::max(rate, 1)));
    reset();
}

void PeakLimiter::reset() {
    std::fill(std::begin(peakHistory_), std::end(peakHistory_), 0.0);
    gainBeforeHistory_ = 1.0;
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

    // Allowed gains, held down by the release, summed from the first history frame on.
    int64_t* sums = gainSums_;
    sums[0] = 0;
    double smoothed = gainBeforeHistory_;
    auto smooth = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) {
            double allowed = double(Ceiling) / std::max(windowPeaks[i], double(Ceiling));
            double rising = smoothed + (1.0 - smoothed) * release_;
            smoothed = std::min(allowed, rising > RestSnap ? 1.0 : rising);
            sums[i + 1] = sums[i] + int64_t(smoothed * GainUnit);
        }
    };
    // The frame before the next call's history is frame frames - lookAhead - 1, index frames - 1.
    smooth(0, frames);
    gainBeforeHistory_ = smoothed;
    smooth(frames, windows);

    // Each frame's gain is the mean over its window; a window of gains that are all 1 sums
    // to exactly width units and leaves the scaled values as they are.
    const double fullWindow = double(width) * GainUnit;
    for (int32_t i = 0; i < frames; ++i) {
        double frameGain = double(sums[i + width] - sums[i]) / fullWindow;
        for (int32_t c = 0; c < channels_; ++c) {
            int32_t& value = values[i * channels_ + c];
            double limited = std::trunc(double(value) * gain * frameGain);
            value = int32_t(std::clamp(limited, double(-Ceiling), double(Ceiling)));
        }
    }

    std::copy(peaks + frames, peaks + frames + lookAhead, peakHistory_);
    atRest_ = sums[windows] - sums[windows - width] == int64_t(width) << 40;
}
