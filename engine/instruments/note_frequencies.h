// The frequency of each MIDI note, in thousandths of a hertz: the pitch a note start looks up,
// and the one a fixed-note sample is converted to.
#pragma once

#include <cstdint>

extern const int32_t noteFrequencies[128];  // 440000 * 2^((i - 69) / 12), 1/1000 Hz
