// The ramp runs against their rule, value by value, for every run length around the groups of
// eight and sixteen and for runs that start inside a ramp; a whole ramp ends exactly on the new
// gain in even steps, and a ramp that changes nothing is exactly the constant run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/synth/mix_runs.h"
#include "engine/synth/ramp_runs.h"

namespace {

// Deterministic pseudo-random input from a linear congruential step seeded with 11, keeping the
// upper 16 bits of each state.
std::vector<int16_t> samples(int32_t count) {
    std::vector<int16_t> values;
    uint32_t seed = 11;
    for (int32_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        values.push_back(int16_t(seed >> 16));
    }
    // Forcing the most negative sample into every run checks that the sign extension and the
    // multiplication by the largest gain still match the rule.
    values[0] = -32768;
    return values;
}

// `count` mix values and after them sentinels, which a run must leave as they are.
std::vector<int32_t> mixValues(int32_t count) {
    std::vector<int32_t> values;
    // The values start just under INT32_MAX and fall by 977 per index, so adding gain times sample
    // regularly overflows and the expected values must wrap.
    for (int32_t i = 0; i < count; ++i) values.push_back(int32_t(0x7FFFFFF0u - 977u * uint32_t(i)));
    values.resize(size_t(count) + 16, 0x5A5A5A5A);
    return values;
}

// The rule in exact arithmetic (within 32 bits for gains of 0..8191).
int32_t gainAt(int32_t start, int32_t delta, int32_t weight) {
    int64_t product = int64_t(delta) * weight;
    // The quotient is rounded towards negative infinity: for delta -3 at weight 32768 the product
    // is -98304, (98304 + 65535) / 65536 = 2, so the gain moves by -2, not by -1.
    return start + int32_t(product >= 0 ? product / 65536 : -((-product + 65535) / 65536));
}

int32_t wrapped(int32_t value, int32_t gain, int16_t sample) {
    // The sum is done in unsigned arithmetic so that overflow wraps modulo 2^32 instead of being
    // undefined; the sample is widened to int32 first, so a negative sample subtracts.
    return int32_t(uint32_t(value) + uint32_t(gain) * uint32_t(int32_t(sample)));
}

struct Ramp {
    int32_t startLeft, deltaLeft, startRight, deltaRight;
};

}  // namespace

TEST(RampRuns, EveryVersionEqualsTheRuleForEveryLengthAndOffset) {
    // Full rise, full fall, a zero change and small changes of either sign.
    const Ramp ramps[] = {{0, 8191, 8191, -8191}, {2790, -913, 17, 4000}, {8191, 0, 0, 0},
                          {100, -100, 5000, -1}};
    RampWeights weights;
    weights.setLength(44);
    std::vector<int16_t> in = samples(48);
    for (const RampRunVersion& version : rampRunVersions()) {
        SCOPED_TRACE(version.name);
        for (const Ramp& r : ramps) {
            // Offset 3 reads the weights from the fourth frame on, as a run that begins part way
            // through a ramp does.
            for (int32_t offset : {0, 3}) {
                for (int32_t frames = 0; frames <= 48; ++frames) {
                    SCOPED_TRACE(testing::Message() << frames << " frames from " << offset);
                    const int32_t* w = weights.values + offset;
                    // Both vectors carry the 16 sentinels, so comparing whole vectors also catches
                    // a write past the last frame.
                    std::vector<int32_t> got = mixValues(frames), want = got;
                    version.mono(in.data(), got.data(), r.startLeft, r.deltaLeft, w, frames);
                    for (int32_t i = 0; i < frames; ++i) {
                        int32_t gain = gainAt(r.startLeft, r.deltaLeft, w[i]);
                        want[size_t(i)] = wrapped(want[size_t(i)], gain, in[size_t(i)]);
                    }
                    ASSERT_EQ(got, want) << "mono";

                    // Pairs interleave left and right mix values, two per frame, and both sides
                    // take the same input sample, each with its own start and delta.
                    got = mixValues(2 * frames), want = got;
                    version.pairs(in.data(), got.data(), r.startLeft, r.deltaLeft, r.startRight,
                                  r.deltaRight, w, frames);
                    for (int32_t i = 0; i < frames; ++i) {
                        int32_t& left = want[size_t(2 * i)];
                        int32_t& right = want[size_t(2 * i + 1)];
                        left = wrapped(left, gainAt(r.startLeft, r.deltaLeft, w[i]), in[size_t(i)]);
                        right = wrapped(right, gainAt(r.startRight, r.deltaRight, w[i]),
                                        in[size_t(i)]);
                    }
                    ASSERT_EQ(got, want) << "pairs";
                }
            }
        }
    }
}

TEST(RampRuns, AWholeRampEndsOnTheNewGainInEvenSteps) {
    RampWeights weights;
    // Every ramp length from one frame to the longest the weights allow.
    for (int32_t length = 1; length <= RampWeights::MaxLength; ++length) {
        weights.setLength(length);
        for (int32_t delta : {8191, -8191, 1, -3}) {
            SCOPED_TRACE(testing::Message() << length << " frames, change " << delta);
            int32_t previous = 0;
            for (int32_t k = 0; k < length; ++k) {
                int32_t step = gainAt(0, delta, weights.values[k]) - previous;
                // Each step may be at most one above an even share: length 3 with delta -8191
                // allows steps of up to 2731.
                ASSERT_LE(std::abs(step), std::abs(delta) / length + 1) << "frame " << k;
                previous += step;
            }
            // The steps add up to the gain at the last weight, which must be the whole change.
            ASSERT_EQ(previous, delta);
        }
    }
}

TEST(RampRuns, ARampThatChangesNothingIsTheConstantRun) {
    RampWeights weights;
    weights.setLength(22);
    std::vector<int16_t> in = samples(22);
    std::vector<int32_t> ramped = mixValues(44), constant = ramped;
    // With both deltas zero every gain is its start gain, so the output must match the constant
    // run bit for bit; 22 frames leaves a tail that is not a multiple of eight.
    addRampPairs(in.data(), ramped.data(), 2500, 0, 1700, 0, weights.values, 22);
    addRunPairs(in.data(), constant.data(), 2500, 1700, 22);
    EXPECT_EQ(ramped, constant);
    ramped = mixValues(22), constant = ramped;
    // 8191 is the largest gain the rule is checked for.
    addRampMono(in.data(), ramped.data(), 8191, 0, weights.values, 22);
    addRunMono(in.data(), constant.data(), 8191, 22);
    EXPECT_EQ(ramped, constant);
}
