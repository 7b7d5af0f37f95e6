// Helpers for the 32-bit values of the synthesis: positions and steps are fixed point with 12
// fraction bits, frequencies integers in thousandths of a hertz.
#pragma once

#include <cstdint>

// Truncation toward zero that saturates at +-(2^31 - 1) instead of overflowing (0 for
// not-a-number), so that the result can always be negated. Equal to a plain truncation for
// every value inside that range.
inline int32_t truncateToInt32(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483647.0) return -INT32_MAX;
    return int32_t(value);
}

// A step that truncated to 0 (an extreme downward bend) becomes the smallest step of its
// direction, so the voice plays on and the run lengths never divide by zero.
inline int32_t nonZeroStep(int32_t step, bool backwards) {
    return step != 0 ? step : (backwards ? -1 : 1);
}

// The size of a step, at least 1, for the loops that only move forwards.
inline int32_t stepMagnitude(int32_t step) {
    if (step == 0) return 1;
    if (step == INT32_MIN) return INT32_MAX;
    return step < 0 ? -step : step;
}
