// The run for large steps against the rule itself, value by value: steps at and around the
// ends of its range in both directions, every run length around its groups of eight, runs that
// start at a fraction, and runs whose positions reach the value after the last of the data
// (where the groups give way before their loads pass the guard).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/control/dumb_interface.h"
#include "engine/instruments/sample_data.h"
#include "engine/instruments/sample_interpolation.h"
#include "engine/synth/wide_step_run.h"

TEST(WideStepRun, EqualsTheRuleForEveryStepLengthAndStart) {
    for (int32_t length : {600, 70, 9}) {
        DumbInterface allocations;
        int16_t* data = allocSampleData(allocations, length);
        uint32_t seed = 41;
        for (int32_t i = 0; i < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            data[i] = int16_t(seed >> 16);
        }
        data[0] = -32768;
        data[length - 1] = 32767;
        fillSampleGuards(data, length);
        const int32_t end = length << 12;  // the position of the value after the last
        const int32_t steps[] = {WideStepLow - 1, WideStepLow, 12000, 22579, WideStepHigh,
                                 WideStepHigh + 1, 60000};
        for (int32_t magnitude : steps) {
            for (int32_t step : {magnitude, -magnitude}) {
                for (int32_t count = 0; count <= 60; ++count) {
                    int32_t span = (count > 0 ? count - 1 : 0) * magnitude;
                    if (span > end) break;
                    // From the first value, from a fraction after it, and ending (or, going
                    // backwards, starting) on the value after the last.
                    int32_t starts[] = {0, 0xABC, end - span};
                    if (step < 0) starts[0] = span, starts[1] = span + 0x123, starts[2] = end;
                    for (int32_t position : starts) {
                        if (position < 0 || position > end) continue;
                        int32_t last = position + (count > 0 ? count - 1 : 0) * step;
                        if (last < 0 || last > end) continue;
                        std::vector<int16_t> out(size_t(count) + 1, 0x5A5A), want;
                        for (int32_t k = 0; k < count; ++k)
                            want.push_back(interpolateLinear(data, position + k * step));
                        want.push_back(0x5A5A);  // nothing written past the run
                        interpolateWideSteps(out.data(), data, position, step, count);
                        ASSERT_EQ(out, want) << length << " values, step " << step << ", count "
                                             << count << ", from " << position;
                    }
                }
            }
        }
        freeSampleData(data);
    }
}
