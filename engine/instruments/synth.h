// A synth: its settings, its configuration (the search path, tone banks and drum sets) and the
// instruments it has loaded for its songs. A program keeps one for all its songs; the library
// makes one for each vt_start. Songs look their instruments up in it; only the opening of a
// song (or an explicit preload) loads into it, never a render.
#pragma once

#include "engine/config/patch_bank.h"
#include "engine/config/synth_settings.h"
#include "engine/instruments/instrument_table.h"

class Synth {
public:
    Synth() = default;
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    SynthSettings settings;
    Configuration configuration;
    InstrumentTable instruments;
};
