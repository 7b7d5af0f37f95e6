// GF1 patch loader: reads a "GF1PATCH110" (or "GF1PATCH100") file found along the search path
// and converts it into a PatchInstrument for the current output rate and control ratio.
#pragma once

#include <cstdint>

#include "engine/instruments/patch_instrument.h"

// Extensions tried, in order, when a patch name does not open as given.
inline constexpr const char* patchExtensions[] = {".pat"};

// Arguments of -1 mean "not given": panning from the patch, gain from volume compensation, no
// fixed note, automatic envelope decision. stripLoop and stripTail act only when 1;
// stripEnvelope 1 strips, 0 keeps, anything else decides automatically.
//
// Besides the file's own checks, a sample is refused (and the load fails) when its sample
// rate is 0, its root frequency is not positive or it holds more values than the fixed-point
// positions can address (MaxPatchSampleValues). Loop points are clamped into the data, and a
// loop whose end is not after its start is dropped.
PatchInstrument* loadPatch(const char* name, int32_t panning, int32_t amplification,
                           int32_t fixedNote, int32_t stripLoop, int32_t stripEnvelope,
                           int32_t stripTail);

// Releases every sample's data, the sample array and the record; accepts null.
void releaseInstrument(PatchInstrument* instrument);

// The longest sample whose length still fits the 12-fraction-bit positions.
constexpr int32_t MaxPatchSampleValues = INT32_MAX >> 12;
