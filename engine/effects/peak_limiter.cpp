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

constexpr double ReleaseSeconds = 0.08;
constexpr double LookAheadSeconds = 0.0015;

// A frame's peak times `gain`.
inline double framePeak(const int32_t* frame, int32_t channels, double gain) {
    if (channels == 1) return gain * std::abs(double(frame[0]));
    return gain * std::max(std::abs(double(frame[0])), std::abs(double(frame[1])));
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
    const PeakLimiterLoops& loops = *loops_;
    const int32_t historyFrames = Group * historyGroups_;

    if (atRest_ &&
        loops.largestMagnitude(values, (frames + following) * channels_) * gain <= Ceiling) {
        // Peaks within the ceiling all allow a gain of 1; which ones they were no longer
        // matters.
        std::fill(peakHistory_, peakHistory_ + historyFrames, 0.0);
        if (gain != 1.0) scale(values, frames * channels_, gain);
        return;
    }

    // Group peaks (after the gain) from the first history group to the end of the last window;
    // the frames past the end of the stream are silence.
    const int32_t callGroups = (frames + Group - 1) / Group;
    const int32_t groups = historyGroups_ + callGroups;
    const int32_t peakGroups = groups + windowGroups_ - 1;
    const int32_t known = std::min(frames + following, Group * (peakGroups - historyGroups_));
    for (int32_t g = 0; g < historyGroups_; ++g) {
        const double* p = peakHistory_ + Group * g;
        groupPeaks_[g] = std::max(std::max(p[0], p[1]), std::max(p[2], p[3]));
    }
    loops.groupPeaks(values, channels_, known, gain, groupPeaks_ + historyGroups_);
    std::fill(groupPeaks_ + historyGroups_ + (known + Group - 1) / Group, groupPeaks_ + peakGroups,
              0.0);
    // The next call's history: the peaks of the last frames before frame `frames` (those
    // before this call's first frame still in the history, further on).
    for (int32_t k = 0; k < historyFrames; ++k) {
        const int32_t f = frames - historyFrames + k;
        peakHistory_[k] = f < 0 ? peakHistory_[frames + k]
                                : framePeak(values + channels_ * f, channels_, gain);
    }

    // The cuts of the groups, held by the release. The group before the next call's history
    // is the one before call frame `frames`.
    loops.windowCuts(groupPeaks_, groups, windowGroups_, cuts_);
    const int32_t split = frames / Group;
    double before = cutBeforeHistory_;
    loops.holdCuts(cuts_, split, before, releasePowers_);
    cutBeforeHistory_ = before;
    loops.holdCuts(cuts_ + split, groups - split, before, releasePowers_);

    loops.sumGains(cuts_, groups, eachGain_, groupSums_);
    const LimiterGainSums sums = {groupSums_, eachGain_, historyFrames + 1, ramp_ + 1};
    loops.applyGains(values, channels_, frames, sums, gain, {frameSums_, frameGains_});

    atRest_ = cutBeforeHistory_ == 0.0 &&
              std::all_of(cuts_ + split, cuts_ + groups, [](double cut) { return cut == 0.0; });
}
