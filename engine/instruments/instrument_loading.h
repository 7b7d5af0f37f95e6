// Loading the instruments a song needs into its synth, before it plays, and freeing them after
// it. The rest of this folder serves it: the synth and its table of loaded instruments, the GF1
// patch loader with its unit conversions and the pre-resampling of fixed-note samples, the
// converted instrument, the storage of its sample data, the note frequencies, and the views
// through which songs play the instruments. This folder
// includes only the configuration (engine/config/) and the control interface.
#pragma once

#include <cstdint>

#include "engine/config/patch_bank.h"
#include "engine/control/control_interface.h"
#include "engine/instruments/synth.h"

// Each of these takes the synth's instruments lock for its whole work: the loads of one synth
// come one after another, and a song that plays is never held up (it plays from its view).

// Loads every slot of `needed` that has no instrument yet, banks 127 down to 0 (bank 0 last,
// so that the fallbacks of unmapped slots, marked in bank 0, load in the same pass), converted
// for `outputRate` and the synth's control ratio and decay; instruments converted for another
// rate, ratio or decay are let go first. Returns the number of needed slots left without an
// instrument. Reports go to `ui`; a song that needs instruments and has none at all (no patch
// found, as when the default set's patches are not installed) is reported with the folders
// they were looked for in, and counted in ui.partlyPlayedSongs.
int32_t loadNeededInstruments(Synth& synth, NeededSlots& needed, InterfaceMode& ui,
                              int32_t outputRate);

// Lets go of the loaded instruments of every bank; those that songs still play stay until
// the songs end.
void freeBankInstruments(Synth& synth);

// Reports at level 0 that `what` could not be loaded, with the folders of `path` that patch
// files are looked for in and the package that holds the default instrument set.
void reportPatchesNotLoaded(InterfaceMode& ui, const SearchPath& path, const char* what);

// Loads `name` as the default instrument (every program plays it); sets the default program to
// -1. 0 on success; -1 leaves everything as it was.
int32_t loadDefaultPatch(Synth& synth, InterfaceMode& ui, int32_t outputRate, const char* name);
