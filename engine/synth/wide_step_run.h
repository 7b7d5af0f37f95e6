// The resampler's run for large steps: a note played far above its sample's own pitch, or a
// sample recorded at a higher rate than the output (a 44.1 kHz sample at 8000 Hz advances
// 5.5 values a frame). interpolateRun gathers each value's neighbours from memory at such
// steps; this run takes them from a window of the data held in registers instead.
#pragma once

#include <cstdint>

// Steps (in either direction) that interpolateWideSteps takes on, where the processor has a
// version for them: from 2 values a frame to 9.
constexpr int32_t WideStepLow = 2 * 4096;
constexpr int32_t WideStepHigh = 9 * 4096;

// Whether this processor runs a version of interpolateWideSteps of its own (else the function
// hands every run to interpolateRun).
bool wideStepsInRegisters();

// Writes count values to out exactly as interpolateRun does (value k is interpolateLinear(data,
// position + k * step)), under the same conditions: every position lies in 0..2^31 - 1 and
// reads of its value and the one after it stay inside the data and its guard.
void interpolateWideSteps(int16_t* out, const int16_t* data, int32_t position, int32_t step,
                          int32_t count);

