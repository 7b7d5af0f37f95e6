// Loading the instruments a song needs into its synth, before it plays, and freeing them after
// it. The rest of this folder serves it: the synth and its table of loaded instruments, the GF1
// patch loader with its unit conversions and the pre-resampling of fixed-note samples, the
// converted instrument, the storage of its sample data and the note frequencies. This folder
// includes only the configuration (engine/config/) and the control interface.
#pragma once

#include <cstdint>

#include "engine/config/patch_bank.h"
#include "engine/control/control_interface.h"
#include "engine/instruments/synth.h"

// Loads every slot of `needed` that has no instrument yet, banks 127 down to 0 (bank 0 last,
// so that the fallbacks of unmapped slots, marked in bank 0, load in the same pass), converted
// for `outputRate` and the synth's control ratio and decay. Returns the number of needed slots
// left without an instrument. Reports go to `ui`; a song that needs instruments and has none
// at all (no patch found, as when the default set's patches are not installed) is reported
// with the folders they were looked for in, and counted in ui.partlyPlayedSongs.
int32_t loadNeededInstruments(Synth& synth, NeededSlots& needed, InterfaceMode& ui,
                              int32_t outputRate);

// Frees the loaded instruments of every bank.
void freeBankInstruments(Synth& synth);

// Reports at level 0 that `what` could not be loaded, with the folders of `path` that patch
// files are looked for in and the package that holds the default instrument set.
void reportPatchesNotLoaded(InterfaceMode& ui, const SearchPath& path, const char* what);

// Loads `name` as the default instrument (every program plays it); sets the default program to
// -1. 0 on success; -1 leaves everything as it was.
int32_t loadDefaultPatch(Synth& synth, InterfaceMode& ui, int32_t outputRate, const char* name);
