// The run of linear interpolations against the rule itself, value by value: forward and
// backward steps small enough for the vector windows and too large for them, every run length
// around the groups of eight and sixteen, and runs that end on the last value of the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/control/dumb_interface.h"
#include "engine/instruments/sample_data.h"
#include "engine/instruments/sample_interpolation.h"
#include "engine/synth/interpolation_run.h"

namespace {

struct GuardedData {
    DumbInterface allocations;
    explicit GuardedData(int32_t count)
        : count(count), values(allocSampleData(allocations, count)) {
        uint32_t seed = 99;
        for (int32_t i = 0; i < count; ++i) {
            seed = seed * 1664525u + 1013904223u;
            values[i] = int16_t(seed >> 16);  // the full range, extremes included
        }
        values[0] = -32768;
        values[1] = 32767;
        fillSampleGuards(values, count);
    }
    ~GuardedData() { freeSampleData(values); }
    int32_t count;
    int16_t* values;
};

std::vector<int16_t> expected(const int16_t* data, int32_t position, int32_t step, int32_t count) {
    std::vector<int16_t> values;
    for (int32_t k = 0; k < count; ++k)
        values.push_back(interpolateLinear(data, position + k * step));
    return values;
}

}  // namespace

// Every version the processor can run, not only the one the resampler uses.
TEST(InterpolationRun, EveryVersionEqualsTheRuleForEveryStepAndLength) {
    GuardedData data(3000);
    // The windows of the vector versions hold groups up to a step of 8465 (sixteen
    // positions) and 8777 (eight); larger steps gather.
    const int32_t steps[] = {1,  7,     2048,  4096,  5611,  8465,  8466,  8777,  8778,  12000,
                             40000, -1, -2048, -5611, -8465, -8466, -8777, -8778, -40000};
    for (const InterpolationRunVersion& version : interpolationRunVersions()) {
        SCOPED_TRACE(version.name);
        for (int32_t step : steps) {
            for (int32_t count = 0; count <= 40; ++count) {
                // Forward runs start at the first value, backward ones at the last; both also
                // start at a fraction.
                int32_t span = (count > 0 ? count - 1 : 0) * (step < 0 ? -step : step);
                for (int32_t fraction : {0, 0x7FF, 0xFFF}) {
                    int32_t position = step > 0 ? fraction : (data.count << 12) - fraction;
                    if (step < 0 && position - span < 0) continue;
                    if (step > 0 && position + span > (data.count << 12)) continue;
                    std::vector<int16_t> out(size_t(count) + 1, 0x5A5A);
                    version.run(out.data(), data.values, uint32_t(position), uint32_t(step),
                                count);
                    std::vector<int16_t> want = expected(data.values, position, step, count);
                    want.push_back(0x5A5A);  // nothing written past the run
                    ASSERT_EQ(out, want) << "step " << step << ", count " << count
                                         << ", from " << position;
                }
            }
        }
    }
}

TEST(InterpolationRun, EndsExactlyOnTheLastValue) {
    GuardedData data(100);
    // Values up to the position of the value after the last, where the guard is read.
    for (int32_t step : {4096, 3000, 8000, 20000}) {
        int32_t count = (100 << 12) / step + 1;
        int32_t position = (100 << 12) - (count - 1) * step;
        std::vector<int16_t> out(static_cast<size_t>(count));
        interpolateRun(out.data(), data.values, position, step, count);
        EXPECT_EQ(out, expected(data.values, position, step, count)) << "step " << step;
    }
}
