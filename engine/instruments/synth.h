// A synth: its settings, its configuration (the search path, tone banks and drum sets) and the
// instruments it has loaded for its songs. A program keeps one for all its songs; the library
// makes one for each vt_start. Only the opening of a song (or an explicit preload) loads into
// it, never a render: a song plays from a view of its instruments (instrument_view.h), taken
// when it opens, so that a song that plays never looks at the synth itself.
#pragma once

#include <mutex>

#include "engine/config/patch_bank.h"
#include "engine/config/synth_settings.h"
#include "engine/instruments/instrument_table.h"

class Synth {
public:
    Synth() = default;
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Set up before the synth's songs are opened, and then only read.
    SynthSettings settings;
    Configuration configuration;

    // The loaded instruments, each holding a reference of the table. Changed and read only
    // under instrumentsLock, which is taken while instruments load or are freed and while a
    // song takes its view, and never while a song renders.
    InstrumentTable instruments;
    std::mutex instrumentsLock;
};
