// The interpolation rules shared by the resampling loops and the pre-resampling of fixed-note
// samples. Positions are fixed point with 12 fraction bits.
#pragma once

#include <cstdint>

// Linear interpolation at `position`: y0 + ((y1 - y0) * f) >> 12, the shift rounding toward
// minus infinity. Reads data[i] and data[i + 1] (the guard after the last value covers the
// read at the end of the data).
inline int16_t interpolateLinear(const int16_t* data, int32_t position) {
    int32_t i = position >> 12;
    int32_t f = position & 0xFFF;
    int32_t y0 = data[i];
    int32_t y1 = data[i + 1];
    return int16_t(y0 + (((y1 - y0) * f) >> 12));
}
