// The chorus against its definition computed directly: each side is the input delayed by
// 12 ms +- 2 ms, the delay swaying as a 0.5 Hz sine (the right side a quarter cycle later),
// read between the stored values. Checked on a sine whose value at any time is known, over
// a whole cycle of the sway, for calls of any length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/effects/chorus.h"

namespace {

// The rate at which the chorus runs for 44100 Hz output.
constexpr int32_t Rate = 22050;
constexpr double Amplitude = 1e7;
constexpr double ToneHertz = 300.0;

double tone(double frame) {
    return Amplitude * std::sin(2 * std::numbers::pi * ToneHertz * frame / Rate);
}

// The delay of a side at a frame, in frames.
double delayAt(int32_t frame, double sidePhase) {
    double sway = std::sin(2 * std::numbers::pi * (0.5 * frame / Rate + sidePhase));
    return Rate * (0.012 + 0.002 * sway);
}

}  // namespace

TEST(Chorus, EachSideIsTheInputDelayedBySwayingAmounts) {
    const int32_t frames = 2 * Rate + 1000;
    std::vector<float> input(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) input[size_t(i)] = float(tone(i));
    for (int32_t call : {4096, 7}) {
        SCOPED_TRACE(testing::Message() << "calls of " << call);
        auto chorus = std::make_unique<Chorus>();
        chorus->configure(Rate);
        std::vector<float> left(input.size()), right(input.size());
        for (int32_t done = 0; done < frames; done += call) {
            int32_t n = std::min(call, frames - done);
            chorus->process(input.data() + done, left.data() + done, right.data() + done, n);
        }
        double worst = 0;
        for (int32_t i = 1000; i < frames; ++i) {
            worst = std::max(worst, std::abs(left[size_t(i)] / 0.7 - tone(i - delayAt(i, 0.0))));
            worst = std::max(worst, std::abs(right[size_t(i)] / 0.7 - tone(i - delayAt(i, 0.25))));
        }
        // Interpolating between stored values errs by up to (2 pi f / rate)^2 / 8 of the
        // amplitude (0.09 %); the delay's swaying adds next to nothing.
        double step = 2 * std::numbers::pi * ToneHertz / Rate;
        EXPECT_LT(worst, Amplitude * step * step / 8 * 1.05);
    }
}

TEST(Chorus, GoesIdleOnceTheLineHoldsOnlySilence) {
    auto chorus = std::make_unique<Chorus>();
    chorus->configure(Rate);
    EXPECT_TRUE(chorus->idle());
    std::vector<float> input(1000, 1e6f), left(2000), right(2000);
    chorus->process(input.data(), left.data(), right.data(), 1000);
    EXPECT_FALSE(chorus->idle());
    // The copies go on for the delay after the input stopped, then the line is silent.
    chorus->process(nullptr, left.data() + 1000, right.data() + 1000, 1000);
    EXPECT_NE(left[1000 + Rate * 8 / 1000], 0.0f);
    EXPECT_TRUE(chorus->idle());
}

TEST(Chorus, StartsItsSwayAfreshWhenReset) {
    // Reset part-way through a sway, the chorus gives what a new one gives.
    const int32_t frames = Rate / 2;
    std::vector<float> input(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) input[size_t(i)] = float(tone(i));
    auto fresh = std::make_unique<Chorus>();
    fresh->configure(Rate);
    std::vector<float> left(input.size()), right(input.size());
    fresh->process(input.data(), left.data(), right.data(), frames);

    auto used = std::make_unique<Chorus>();
    used->configure(Rate);
    std::vector<float> usedLeft(input.size()), usedRight(input.size());
    used->process(input.data(), usedLeft.data(), usedRight.data(), 3 * Chorus::Stretch + 5);
    used->reset();
    std::fill(usedLeft.begin(), usedLeft.end(), 0.0f);
    std::fill(usedRight.begin(), usedRight.end(), 0.0f);
    used->process(input.data(), usedLeft.data(), usedRight.data(), frames);
    EXPECT_EQ(usedLeft, left);
    EXPECT_EQ(usedRight, right);
}
