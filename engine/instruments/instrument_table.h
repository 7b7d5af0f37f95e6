// The instruments a synth has loaded, by bank slot, and its default instrument: what the voices
// of a song look up when a note starts.
#pragma once

#include <cstdint>

#include "engine/config/patch_bank.h"
#include "engine/instruments/patch_instrument.h"

struct LoadedBank {
    PatchInstrument* instruments[128];  // null = none loaded
};

struct InstrumentTable {
    LoadedBank* tone[128] = {};  // null until an instrument of the bank is loaded
    LoadedBank* drum[128] = {};
    // The instrument of the default patch file, playing every program when the default
    // program is -1.
    PatchInstrument* defaultInstrument = nullptr;
    // What the banks' instruments were converted for (engine/instruments/patch_loader.h): their
    // envelope and vibrato timing, their pre-resampled drums and their filtering depend on it;
    // rate 0 until the first load.
    int32_t outputRate = 0;
    int32_t controlRatio = 0;
    bool fastDecay = true;

    LoadedBank* (&of(BankKind kind))[128] { return kind == BankKind::Tone ? tone : drum; }
    LoadedBank* const (&of(BankKind kind) const)[128] {
        return kind == BankKind::Tone ? tone : drum;
    }

    // The instrument loaded for a slot; null when the bank or slot is out of range or holds
    // none.
    PatchInstrument* find(BankKind kind, int32_t bank, int32_t slot) const {
        if (bank < 0 || bank > 127 || slot < 0 || slot > 127) return nullptr;
        const LoadedBank* loaded = of(kind)[bank];
        return loaded ? loaded->instruments[slot] : nullptr;
    }
};
