// Storage of a sample's 16-bit values with guard values around them, so that the
// interpolations may read one value before the first (a copy of the first) and values after
// the last (zeros) without leaving the allocation.
#pragma once

#include <cstdint>

#include "engine/control/control_interface.h"

constexpr int32_t SampleGuardBefore = 1;
// The linear interpolation at the end of the data reads the value after the last one; the
// vector versions of it (engine/synth/interpolation_run.cpp) load up to 33 values from any
// position they interpolate at, so 32 more zeros keep those loads inside the allocation.
constexpr int32_t SampleGuardAfter = 34;

// Room for `count` values and the guards; the values are not initialised. The limit of
// checked_alloc applies to the values themselves (count * 2 bytes), not to the guards.
int16_t* allocSampleData(InterfaceMode& ui, int32_t count);

// Writes the guard values around `count` values that are now in place.
void fillSampleGuards(int16_t* data, int32_t count);

// Releases data from allocSampleData; accepts null.
void freeSampleData(int16_t* data);
