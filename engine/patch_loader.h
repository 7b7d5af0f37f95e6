// GF1 patch loader: reads a "GF1PATCH110" (or "GF1PATCH100") file found along the search path
// and converts it into a PatchInstrument for the current output rate and control ratio.
#pragma once

#include <cstdint>

#include "engine/patch_instrument.h"

// Arguments of -1 mean "not given": panning from the patch, gain from volume compensation, no
// fixed note, automatic envelope decision. stripLoop and stripTail act only when 1;
// stripEnvelope 1 strips, 0 keeps, anything else decides automatically.
PatchInstrument* loadPatch(const char* name, int32_t panning, int32_t amplification,
                           int32_t fixedNote, int32_t stripLoop, int32_t stripEnvelope,
                           int32_t stripTail);

// Releases every sample's data, the sample array and the record; accepts null.
void releaseInstrument(PatchInstrument* instrument);
