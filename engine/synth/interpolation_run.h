// One run of the resampler's inner loop: linear interpolation of a sample's data at evenly
// spaced positions, with no test inside. Every resampling loop works out how many values fit
// before the next loop point or vibrato update and then hands that run to interpolateRun.
#pragma once

#include <cstdint>
#include <vector>

// Writes count values to out: value k is interpolateLinear(data, position + k * step)
// (sample_interpolation.h), bit for bit. Every one of those positions must lie in
// 0..2^31 - 1, which the run lengths of the loops guarantee; nothing is written for a count
// of 0 or less. Runs eight values at a time with AVX2 gathers where the processor has them.
void interpolateRun(int16_t* out, const int16_t* data, int32_t position, int32_t step,
                    int32_t count);

// The versions of the run that this processor can execute, the plain one first and the one
// interpolateRun uses last, so that tests can hold each of them to the rule.
struct InterpolationRunVersion {
    const char* name;
    void (*run)(int16_t* out, const int16_t* data, uint32_t position, uint32_t step,
                int32_t count);
};
std::vector<InterpolationRunVersion> interpolationRunVersions();
