// Tone banks and drum sets: which patch file plays each program of a tone bank and each note
// of a drum set, with per-entry options, and the instrument loaded for it.
#pragma once

#include <cstdint>

#include "engine/instruments/patch_instrument.h"

struct PatchSlot {
    char* patchName;              // owned; null = no mapping
    PatchInstrument* instrument;  // null = not loaded; NeededMarker = wanted by the song
    int32_t fixedNote;            // -1 = not given, else 0..127
    int32_t amplification;        // -1 = not given, else 0..800 percent
    int32_t panning;              // -1 = not given, else 0..127
    int32_t stripLoop;            // -1 = not given, 0 keep, 1 strip
    int32_t stripEnvelope;        // -1 = not given, 0 keep, 1 strip
    int32_t stripTail;            // -1 = not given, 1 strip
};

// Indexed by program number in a tone bank and by note number in a drum set.
struct PatchBank {
    PatchSlot slots[128];
};

// 128 bank references each; entry 0 of both exists from process start, the others are null
// until a configuration creates them. Banks are never freed.
extern PatchBank* toneBanks[128];
extern PatchBank* drumSets[128];

// Marks a slot whose instrument the current song needs and that is not loaded yet.
inline PatchInstrument* const NeededMarker = reinterpret_cast<PatchInstrument*>(intptr_t(-1));

// The instrument of `default_patch_file`, playing every program when default_program is -1.
extern PatchInstrument* defaultPatchInstrument;

// A new bank with every field of every slot zero (no name, no instrument).
PatchBank* create_patch_bank();
