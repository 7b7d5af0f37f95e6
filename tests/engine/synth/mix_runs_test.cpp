// The mixers' runs against the rule, value by value, for every run length around the groups of
// eight and sixteen: gains whose products and sums wrap modulo 2^32 as well as ordinary ones,
// nothing written outside the run, and the other side of a one-sided run left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/synth/mix_runs.h"

namespace {

std::vector<int16_t> samples(int32_t count) {
    std::vector<int16_t> values;
    uint32_t seed = 7;
    for (int32_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        values.push_back(int16_t(seed >> 16));
    }
    values[0] = -32768;
    return values;
}

// A buffer of `count` values around which `Margin` sentinel values stand on either side.
constexpr int32_t Margin = 16;
std::vector<int32_t> mixBuffer(int32_t count) {
    std::vector<int32_t> values(size_t(count + 2 * Margin), 0x5A5A5A5A);
    for (int32_t i = 0; i < count; ++i)
        values[size_t(Margin + i)] = int32_t(0x7FFFFFF0u - 977u * uint32_t(i));
    return values;
}

int32_t wrapped(int32_t value, int32_t gain, int16_t sample) {
    return int32_t(uint32_t(value) + uint32_t(gain) * uint32_t(int32_t(sample)));
}

struct Gains {
    int32_t left, right;
};

}  // namespace

// Every version the processor can run, not only the one the mixers use.
TEST(MixRuns, EveryVersionEqualsTheRuleForEveryLengthAndGain) {
    const Gains gains[] = {{8191, 0}, {2500, 1700}, {0, 8191}, {-8191, 77}, {0x7FFFFFFF, -0x12345}};
    std::vector<int16_t> in = samples(48);
    for (const MixRunVersion& version : mixRunVersions()) {
        SCOPED_TRACE(version.name);
        for (const Gains& g : gains) {
            for (int32_t frames = 0; frames <= 48; ++frames) {
                SCOPED_TRACE(testing::Message() << frames << " frames, gains " << g.left << ", "
                                                << g.right);
                // Mono.
                std::vector<int32_t> got = mixBuffer(frames), want = got;
                version.mono(in.data(), got.data() + Margin, g.left, frames);
                for (int32_t i = 0; i < frames; ++i) {
                    int32_t& v = want[size_t(Margin + i)];
                    v = wrapped(v, g.left, in[size_t(i)]);
                }
                ASSERT_EQ(got, want) << "mono";

                // Stereo pairs.
                got = mixBuffer(2 * frames), want = got;
                version.pairs(in.data(), got.data() + Margin, g.left, g.right, frames);
                for (int32_t i = 0; i < frames; ++i) {
                    int32_t& l = want[size_t(Margin + 2 * i)];
                    int32_t& r = want[size_t(Margin + 2 * i + 1)];
                    l = wrapped(l, g.left, in[size_t(i)]);
                    r = wrapped(r, g.right, in[size_t(i)]);
                }
                ASSERT_EQ(got, want) << "pairs";

                // One side, starting on a right value: the run's last value is its last
                // frame's right value, and the next frame's left value is not part of it.
                got = mixBuffer(2 * frames), want = got;
                if (frames > 0) {
                    version.oneSide(in.data(), got.data() + Margin + 1, g.left, frames);
                    for (int32_t i = 0; i < frames; ++i) {
                        int32_t& r = want[size_t(Margin + 1 + 2 * i)];
                        r = wrapped(r, g.left, in[size_t(i)]);
                    }
                }
                ASSERT_EQ(got, want) << "one side";
            }
        }
    }
}
