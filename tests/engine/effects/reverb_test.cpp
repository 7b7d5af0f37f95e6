// The reverberation on synthetic input: a burst of noise leaves a tail that dies away at the
// hall's rate, differs between the two sides, and ends (the effect goes idle) at every rate;
// the result does not depend on how the input is cut into calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effects/reverb.h"

namespace {

// The rate at which the reverberation runs for 44100 Hz output.
constexpr int32_t Rate = 11025;

std::vector<float> noise(int32_t frames, float amplitude, uint32_t seed = 5) {
    std::vector<float> out(static_cast<size_t>(frames));
    for (auto& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (float(seed >> 8) / float(1 << 23) - 1.0f);
    }
    return out;
}

struct Stereo {
    std::vector<float> left, right;
};

// Runs `input` (then `silence` frames of nothing) through a reverb in calls of `call` frames.
Stereo reverberate(Reverb& reverb, const std::vector<float>& input, int32_t silence,
                   int32_t call) {
    int32_t frames = int32_t(input.size()) + silence;
    Stereo out{std::vector<float>(size_t(frames)), std::vector<float>(size_t(frames))};
    for (int32_t done = 0; done < frames;) {
        int32_t n = std::min(call, frames - done);
        // A call is either all input or all silence, as the mixer's sends come.
        if (done < int32_t(input.size())) n = std::min(n, int32_t(input.size()) - done);
        const float* in = done < int32_t(input.size()) ? input.data() + done : nullptr;
        reverb.process(in, out.left.data() + done, out.right.data() + done, n);
        done += n;
    }
    return out;
}

double energy(const Stereo& s, int32_t from, int32_t to) {
    double sum = 0;
    for (int32_t i = from; i < to; ++i)
        sum += double(s.left[size_t(i)]) * s.left[size_t(i)] +
               double(s.right[size_t(i)]) * s.right[size_t(i)];
    return sum / (to - from);
}

double decibels(double ratio) { return 10.0 * std::log10(ratio); }

}  // namespace

TEST(Reverb, LeavesATailThatDiesAwayAtTheHallsRateOnTwoDifferentSides) {
    auto reverb = std::make_unique<Reverb>();
    reverb->configure(Rate);
    const int32_t burst = Rate / 10;
    Stereo out = reverberate(*reverb, noise(burst, 1e7f), 2 * Rate, 4096);

    double early = energy(out, burst + Rate / 10, burst + 3 * Rate / 10);
    double late = energy(out, burst + 11 * Rate / 10, burst + 13 * Rate / 10);
    double input = double(1e7) * 1e7 / 3.0;  // energy of the noise per value
    // Loud enough to hear a tenth of a second after the sound stopped...
    EXPECT_GT(decibels(early / input), -25.0);
    // ... and about 30 dB lower a second later (60 dB in two seconds for the low frequencies;
    // the highs go faster).
    double fall = decibels(early / late);
    EXPECT_GT(fall, 25.0);
    EXPECT_LT(fall, 45.0);

    double product = 0, l2 = 0, r2 = 0;
    for (int32_t i = burst; i < burst + Rate; ++i) {
        product += double(out.left[size_t(i)]) * out.right[size_t(i)];
        l2 += double(out.left[size_t(i)]) * out.left[size_t(i)];
        r2 += double(out.right[size_t(i)]) * out.right[size_t(i)];
    }
    EXPECT_LT(std::abs(product / std::sqrt(l2 * r2)), 0.3);
    EXPECT_NEAR(decibels(l2 / r2), 0.0, 3.0);
}

TEST(Reverb, GivesTheSameOutputHoweverTheInputIsCut) {
    std::vector<float> input = noise(9000, 3e6f);
    auto whole = std::make_unique<Reverb>();
    whole->configure(Rate);
    Stereo expected = reverberate(*whole, input, 9000, 4096);
    for (int32_t call : {100, 1}) {
        auto cut = std::make_unique<Reverb>();
        cut->configure(Rate);
        Stereo got = reverberate(*cut, input, 9000, call);
        EXPECT_EQ(got.left, expected.left) << "calls of " << call;
        EXPECT_EQ(got.right, expected.right) << "calls of " << call;
    }
}

// At every rate the reverberation runs at (the output rate, half of it from 16 kHz on, a
// quarter from 32 kHz on, up to a quarter of 192 kHz), the tail is finite, decays, and ends: the effect goes idle and then adds nothing.
TEST(Reverb, EndsItsTailAtEveryRate) {
    for (int32_t rate : {100, 8000, 22050, 48000, 96000}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        auto reverb = std::make_unique<Reverb>();
        reverb->configure(rate);
        EXPECT_TRUE(reverb->idle());
        const int32_t burst = std::max(rate / 10, 1);
        Stereo out = reverberate(*reverb, noise(burst, 1e8f), 8 * rate, 4096);
        for (float v : out.left) ASSERT_TRUE(std::isfinite(v) && std::abs(v) < 1e9f);
        EXPECT_GT(energy(out, burst, burst + rate / 2),
                  1000.0 * energy(out, burst + 2 * rate, burst + 5 * rate / 2));
        EXPECT_TRUE(reverb->idle());
        float left[64] = {}, right[64] = {};
        reverb->process(nullptr, left, right, 64);
        EXPECT_TRUE(std::all_of(left, left + 64, [](float v) { return v == 0.0f; }));
    }
}
