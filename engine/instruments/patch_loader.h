// GF1 patch loader: reads a "GF1PATCH110" (or "GF1PATCH100") file found along a search path
// and converts it into a PatchInstrument for an output rate and a control ratio.
#pragma once

#include <cstdint>

#include "engine/config/file_search.h"
#include "engine/instruments/patch_instrument.h"

// What a load works with: where it reports, where it looks, and what it converts for.
struct PatchLoading {
    InterfaceMode& ui;
    const SearchPath& searchPath;
    int32_t outputRate;    // Hz
    int32_t controlRatio;  // output frames per control period, 1..255
    bool fastDecay;
};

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
PatchInstrument* loadPatch(const PatchLoading& loading, const char* name, int32_t panning,
                           int32_t amplification,
                           int32_t fixedNote, int32_t stripLoop, int32_t stripEnvelope,
                           int32_t stripTail);

// The same arguments, held together.
struct PatchOptions {
    int32_t panning;
    int32_t amplification;
    int32_t fixedNote;
    int32_t stripLoop;
    int32_t stripEnvelope;
    int32_t stripTail;
};
PatchInstrument* loadPatch(const PatchLoading& loading, const char* name,
                           const PatchOptions& options);

// A loaded instrument has one reference, its loader's. Takes one more; accepts null.
void retainInstrument(PatchInstrument* instrument);
// Drops a reference; the last one frees every sample's data, the sample array and the
// record. Accepts null. Any thread may drop its reference while others play the instrument.
void releaseInstrument(PatchInstrument* instrument);

// Converts a fixed-note sample to the output rate for its note (cubic interpolation), so that
// one value per output frame gives the note's pitch; sets sampleRate to 0. A sample that cannot
// be converted is left as it is.
void convertFixedNoteSample(InterfaceMode& ui, PatchSample& sample, int32_t outputRate);

// The longest sample whose length still fits the 12-fraction-bit positions.
constexpr int32_t MaxPatchSampleValues = INT32_MAX >> 12;
