// The look-ahead limiter on synthetic mixes, fed as the song loop feeds it: blocks of frames
// with the look-ahead frames after them already rendered. What it must do: leave a mix that
// stays within the ceiling exactly as it is, keep everything else within it, move its gain
// without steps, and give the same result however the stream is cut into blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "engine/effects/limiter_loops.h"
#include "engine/effects/peak_limiter.h"

namespace {

constexpr int32_t Rate = 44100;
constexpr int32_t Ceiling = PeakLimiter::Ceiling;

// Runs `input` (interleaved, `channels` values per frame) through a limiter in blocks of
// `block` frames, each limited with the look-ahead that follows it (less at the end), in the
// limiter's usual version of its loops or in `loops`.
std::vector<int32_t> limited(const std::vector<int32_t>& input, int32_t channels, int32_t block,
                             double gain = 1.0, const PeakLimiterLoops* loops = nullptr) {
    PeakLimiter limiter;
    limiter.configure(Rate, channels);
    if (loops) limiter.useLoops(*loops);
    int32_t frames = int32_t(input.size()) / channels;
    std::vector<int32_t> output;
    std::vector<int32_t> buffer;
    for (int32_t start = 0; start < frames; start += block) {
        int32_t n = std::min(block, frames - start);
        int32_t following = std::min(limiter.lookAheadFrames(), frames - start - n);
        buffer.assign(input.begin() + start * channels,
                      input.begin() + (start + n + following) * channels);
        limiter.process(buffer.data(), n, following, gain);
        // The look-ahead frames are read, not changed.
        for (int32_t i = n * channels; i < (n + following) * channels; ++i)
            EXPECT_EQ(buffer[size_t(i)], input[size_t(start * channels + i)]);
        output.insert(output.end(), buffer.begin(), buffer.begin() + n * channels);
    }
    return output;
}

std::vector<int32_t> noise(int32_t values, int32_t highest, uint32_t seed) {
    std::vector<int32_t> out(static_cast<size_t>(values));
    for (auto& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = int32_t(int64_t(seed % (2u * uint32_t(highest) + 1u)) - highest);
    }
    return out;
}

// A mix `decibels` above full scale in its loudest part: a 110 Hz sine, loud in the middle.
std::vector<int32_t> loudSine(int32_t frames, int32_t channels, double decibels) {
    std::vector<int32_t> out;
    double peak = Ceiling * std::pow(10.0, decibels / 20.0);
    for (int32_t i = 0; i < frames; ++i) {
        double loudness = (i > frames / 4 && i < frames / 2) ? 1.0 : 0.1;
        double v = peak * loudness * std::sin(2 * std::numbers::pi * 110.0 * i / Rate);
        for (int32_t c = 0; c < channels; ++c)
            out.push_back(int32_t(std::clamp(v * (c == 0 ? 1.0 : -0.7), -0x1p31, 0x1p31 - 1)));
    }
    return out;
}

}  // namespace

TEST(PeakLimiter, LeavesAMixWithinTheCeilingExactlyAsItIs) {
    for (int32_t channels : {1, 2}) {
        std::vector<int32_t> input = noise(20000 * channels, Ceiling, 99);
        input[100] = Ceiling;
        input[101] = -Ceiling;
        for (int32_t block : {4096, 777, 1}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, blocks of " << block);
            EXPECT_EQ(limited(input, channels, block), input);
        }
        // With a gain, exactly the scaled values.
        std::vector<int32_t> half = limited(input, channels, 4096, 0.5);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(half[i], int32_t(std::trunc(input[i] * 0.5))) << i;
    }
}

// 18 dB over (the most the mix buffer holds, up to its extreme values) and 20 dB over through
// the gain applied to the finished mix: no value passes the ceiling, so no 16-bit sample is at
// full scale, and the loud part still comes out loud.
TEST(PeakLimiter, KeepsEveryValueWithinTheCeilingWhateverTheLevel) {
    struct Case {
        double decibels, gain;
    } cases[] = {{18.0, 1.0}, {8.0, std::pow(10.0, 12.0 / 20.0)}, {0.01, 1.0}};
    for (int32_t channels : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << c.decibels
                                            << " dB, gain " << c.gain);
            std::vector<int32_t> input = loudSine(Rate, channels, c.decibels);
            input[size_t(Rate / 3 * channels)] = INT32_MIN;
            std::vector<int32_t> output = limited(input, channels, 4096, c.gain);
            int32_t loudest = 0;
            for (int32_t v : output) {
                ASSERT_LE(std::abs(int64_t(v)), Ceiling);
                ASSERT_LT(v >> 13, 32767);
                ASSERT_GT(v >> 13, -32768);
                loudest = std::max(loudest, std::abs(v));
            }
            EXPECT_GT(loudest, Ceiling * 0.9);
        }
    }
}

// A steady level with a burst eight times over the ceiling: the gain (output / input) falls in
// a straight line over the look-ahead before the burst, no faster, and comes back to 1
// smoothly, after which the values are exact again.
TEST(PeakLimiter, MovesItsGainWithoutStepsAndComesBackToRest) {
    const int32_t steady = Ceiling / 2;
    std::vector<int32_t> input(size_t(2 * Rate), steady);
    const int32_t burstStart = 10000, burstEnd = 10100;
    for (int32_t i = burstStart; i < burstEnd; ++i) input[size_t(i)] = INT32_MAX;
    std::vector<int32_t> output = limited(input, 1, 4096);

    PeakLimiter probe;
    probe.configure(Rate, 1);
    const int32_t ramp = probe.rampFrames();
    const double lowest = double(Ceiling) / INT32_MAX;
    const double steepest = (1.0 - lowest) / (ramp + 1);
    double previous = 1.0;
    int32_t firstChange = -1;
    for (int32_t i = 0; i < int32_t(input.size()); ++i) {
        double gain = double(output[size_t(i)]) / input[size_t(i)];
        ASSERT_LE(std::abs(gain - previous), steepest * 1.001 + 1e-6) << "frame " << i;
        if (firstChange < 0 && output[size_t(i)] != input[size_t(i)]) firstChange = i;
        previous = gain;
    }
    // The ramp begins the ramp's length before the burst, or up to a group of four frames
    // earlier.
    EXPECT_LE(firstChange, burstStart - ramp);
    EXPECT_GE(firstChange, burstStart - ramp - 3);
    for (int32_t i = burstStart; i < burstEnd; ++i) ASSERT_LE(output[size_t(i)], Ceiling);
    // A second after the burst the gain is 1 again and the values are the input's.
    for (int32_t i = burstEnd + Rate; i < int32_t(input.size()); ++i)
        ASSERT_EQ(output[size_t(i)], input[size_t(i)]) << "frame " << i;
}

// However it is cut into blocks of whole groups of four frames, as the song loop's are: within
// one step of the mix values (the release is worked out four groups at a time from where each
// call begins, and a last bit of a product may differ).
TEST(PeakLimiter, GivesTheSameOutputHoweverTheStreamIsCut) {
    for (int32_t channels : {1, 2}) {
        std::vector<int32_t> input = loudSine(30000, channels, 12.0);
        std::vector<int32_t> whole = limited(input, channels, 4096);
        for (int32_t block : {332, 4}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, blocks of " << block);
            std::vector<int32_t> cut = limited(input, channels, block);
            ASSERT_EQ(cut.size(), whole.size());
            for (size_t i = 0; i < cut.size(); ++i)
                ASSERT_LE(std::abs(int64_t(cut[i]) - whole[i]), 1) << "value " << i;
        }
    }
}

// The look-ahead also covers a peak in the very first frame of a stream: the gain is already
// down there, not only clamped, and rises from there without a step.
TEST(PeakLimiter, CatchesAPeakAtTheStartOfAStream) {
    std::vector<int32_t> input(4096, Ceiling / 2);
    input[0] = INT32_MAX;
    std::vector<int32_t> output = limited(input, 1, 4096);
    EXPECT_LE(output[0], Ceiling);
    EXPECT_LT(double(output[1]) / input[1], 0.2);
}

// A loud random mix: noise far over the ceiling, just over it, and within it long enough for
// the release to end, then lone extreme values, so that the limiter cuts, releases, comes to
// rest and starts again, and frames whose windows hold no cut lie beside cut ones.
std::vector<int32_t> loudRandomMix(int32_t channels) {
    struct Stretch {
        int32_t frames, level;
    } stretches[] = {{3000, Ceiling / 3}, {1500, INT32_MAX}, {1500, int32_t(Ceiling * 1.05)},
                     {46000, Ceiling / 3}, {8000, Ceiling / 4}, {9000, Ceiling / 3}};
    std::vector<int32_t> out;
    uint32_t seed = 1;
    for (const Stretch& s : stretches) {
        std::vector<int32_t> part = noise(s.frames * channels, s.level, ++seed);
        out.insert(out.end(), part.begin(), part.end());
    }
    out[size_t(55000 * channels)] = INT32_MIN;
    out[size_t(64001 * channels + channels - 1)] = INT32_MAX;
    return out;
}

// Every version of the loops that the processor can run gives exactly the plain one's values,
// in blocks of the song loop's size and in odd ones, where groups and vectors end part way.
TEST(PeakLimiter, EveryVersionOfItsLoopsEqualsThePlainOne) {
    std::vector<const PeakLimiterLoops*> versions = limiterLoopVersions();
    ASSERT_STREQ(versions.front()->name, "plain");
    for (int32_t channels : {1, 2}) {
        std::vector<int32_t> input = loudRandomMix(channels);
        for (double gain : {1.0, 1.6}) {
            for (int32_t block : {4096, 1003}) {
                std::vector<int32_t> want = limited(input, channels, block, gain, versions.front());
                ASSERT_NE(want, input);
                for (const PeakLimiterLoops* version : versions) {
                    SCOPED_TRACE(testing::Message() << version->name << ", " << channels
                                                    << " channels, gain " << gain
                                                    << ", blocks of " << block);
                    std::vector<int32_t> got = limited(input, channels, block, gain, version);
                    ASSERT_EQ(got.size(), want.size());
                    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << i;
                }
            }
        }
    }
}
