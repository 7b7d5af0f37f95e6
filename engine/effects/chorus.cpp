#include "engine/effects/chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/effects/vector_versions.h"


namespace {

constexpr double CentreSeconds = 0.012;
constexpr double SwaySeconds = 0.002;
constexpr double SwayHertz = 0.5;
// Each side's copy at level 1, against the dry sound sent at full level.
constexpr float OutputScale = 0.7f;

}  // namespace

void Chorus::configure(int32_t rate) {
    double frames = std::max(rate, 1);
    sway_ = SwaySeconds * frames;
    // At the lowest rates the delay still stays a frame clear of the present.
    centreDelay_ = std::max(CentreSeconds * frames, sway_ + 1.0);
    double angle = 2.0 * std::numbers::pi * SwayHertz * Stretch / frames;
    turnSine_ = std::sin(angle);
    turnCosine_ = std::cos(angle);
    int32_t longest = int32_t(std::ceil(centreDelay_ + sway_)) + 1;
    // A run is written before it is read: its length, the longest delay, and the value before.
    line_.configure(std::min(Stretch + longest + 1, Capacity - Stretch));
    tail_.setLength(longest + 1);
    gain_ = OutputScale * level_;
    reset();
}

void Chorus::reset() {
    line_.clear();
    sine_ = 0.0;
    cosine_ = 1.0;
    position_ = 0;
    scheduled_ = Scheduled;
    beginStretch();
    tail_.goIdle();
}

void Chorus::setLevel(float level) {
    level_ = effectLevel(level);
    gain_ = OutputScale * level_;
}

void Chorus::process(const float* input, float* left, float* right, int32_t frames) {
    if (!tail_.sounds(input != nullptr, frames)) return;
    for (int32_t done = 0; done < frames;) {
        int32_t n = std::min(Stretch - position_, frames - done);
        processRun(input ? input + done : nullptr, left + done, right + done, n);
        done += n;
    }
    if (tail_.over()) reset();
}

void Chorus::beginStretch() {
    if (scheduled_ == Scheduled) scheduleStretches();
    leftDelay_ = leftSchedule_[scheduled_];
    rightDelay_ = rightSchedule_[scheduled_];
    ++scheduled_;
}

void Chorus::scheduleStretches() {
    // The turns of the sway depend each on the one before, the delays of a stretch only on
    // its two ends: worked out for many stretches at once, the delays of one stretch need not
    // wait for those of the one before.
    double left[Scheduled + 1], right[Scheduled + 1];
    left[0] = centreDelay_ + sway_ * sine_;
    right[0] = centreDelay_ + sway_ * cosine_;
    for (int32_t i = 1; i <= Scheduled; ++i) {
        double sine = sine_ * turnCosine_ + cosine_ * turnSine_;
        double cosine = cosine_ * turnCosine_ - sine_ * turnSine_;
        // Back onto the unit circle, against the rounding of many turns.
        double length = 1.5 - 0.5 * (sine * sine + cosine * cosine);
        sine_ = sine * length;
        cosine_ = cosine * length;
        left[i] = centreDelay_ + sway_ * sine_;
        right[i] = centreDelay_ + sway_ * cosine_;
    }
    for (int32_t i = 0; i < Scheduled; ++i) {
        leftSchedule_[i] = sideDelay(left[i], left[i + 1]);
        rightSchedule_[i] = sideDelay(right[i], right[i + 1]);
    }
    scheduled_ = 0;
}

Chorus::SideDelay Chorus::sideDelay(double from, double to) const {
    // Without a branch on whether and which way the whole part changes: that follows the
    // sway, and the processor would guess it wrong about every other stretch. The delays are
    // positive (a frame at least), so truncation gives their floor.
    SideDelay delay{from, (to - from) / Stretch, 0, 0, Stretch};
    delay.firstWhole = int32_t(from);
    delay.lastWhole = int32_t(from + delay.step * (Stretch - 1));
    // The frames from the delay to the whole part that it reaches, rising or falling: at
    // least 0 either way. Rising, the change comes at the frame that reaches it (the ceiling),
    // falling at the one after the frame that reaches it (the floor, plus one). Unused when
    // the whole part stays (and then maybe no number at all).
    const bool rising = delay.step > 0;
    double frames = (double(delay.firstWhole + int32_t(rising)) - from) / delay.step;
    // Held within 0 .. 2 Stretch, where it converts (infinite or not a number when the delay
    // does not move).
    frames = frames < 2.0 * Stretch ? frames : 2.0 * Stretch;
    frames = frames > 0.0 ? frames : 0.0;
    int32_t whole = int32_t(frames);
    int32_t at = whole + int32_t(rising ? double(whole) < frames : true);
    at = std::clamp(at, 1, Stretch - 1);
    delay.change = delay.lastWhole != delay.firstWhole ? at : Stretch;
    return delay;
}

void Chorus::processRun(const float* input, float* left, float* right, int32_t frames) {
    float* run = line_.writeRun(frames);
    if (input)
        std::copy(input, input + frames, run);
    else
        std::fill(run, run + frames, 0.0f);
    line_.advance(frames);
    addSides(left, right, position_, frames);
    position_ += frames;
    if (position_ == Stretch) {
        position_ = 0;
        beginStretch();
    }
}

namespace {

// Where one side reads over a part of a stretch: the values `newer` and `older` (one frame
// further back), and the fraction of the way between them, fraction + step * (index + t).
struct SideRead {
    const float* newer;
    const float* older;
    float fraction, step;
};

// Adds gain * the value that each side reads, for t = begin .. end - 1, both sides in one pass.
EFFECTS_VECTOR_VERSIONS void addInterpolated(float* __restrict left, float* __restrict right,
                                             const SideRead& l,
                                             const SideRead& r, float gain, int32_t index,
                                             int32_t begin, int32_t end) {
    // In locals: the outputs are floats, and the compiler would otherwise read the fractions
    // and steps again after every store.
    const float* newerLeft = l.newer;
    const float* olderLeft = l.older;
    const float* newerRight = r.newer;
    const float* olderRight = r.older;
    const float fractionLeft = l.fraction, stepLeft = l.step;
    const float fractionRight = r.fraction, stepRight = r.step;
    for (int32_t t = begin; t < end; ++t) {
        float fl = fractionLeft + stepLeft * float(index + t);
        float fr = fractionRight + stepRight * float(index + t);
        left[t] += gain * (newerLeft[t] + (olderLeft[t] - newerLeft[t]) * fl);
        right[t] += gain * (newerRight[t] + (olderRight[t] - newerRight[t]) * fr);
    }
}

}  // namespace

void Chorus::addSides(float* left, float* right, int32_t offset, int32_t frames) {
    // Frame t of the run lies `frames - t` values back; its delayed value lies `whole` (and a
    // fraction) further back. The stretch's frames from a side's `change` on have the other
    // whole part: the run is cut where either side's changes.
    int32_t changeLeft = std::clamp(leftDelay_.change - offset, 0, frames);
    int32_t changeRight = std::clamp(rightDelay_.change - offset, 0, frames);
    const int32_t cuts[] = {0, std::min(changeLeft, changeRight),
                            std::max(changeLeft, changeRight), frames};
    auto read = [&](const SideDelay& delay, int32_t change, int32_t begin) {
        int32_t whole = begin < change ? delay.firstWhole : delay.lastWhole;
        return SideRead{line_.past(frames + whole), line_.past(frames + whole + 1),
                        float(delay.start - whole), float(delay.step)};
    };
    for (int32_t part = 0; part < 3; ++part) {
        if (cuts[part] == cuts[part + 1]) continue;
        addInterpolated(left, right, read(leftDelay_, changeLeft, cuts[part]),
                        read(rightDelay_, changeRight, cuts[part]), gain_, offset, cuts[part],
                        cuts[part + 1]);
    }
}
