// Loading the instruments a song needs, before it plays, and freeing them after it. The rest of
// this folder serves it: the GF1 patch loader and its unit conversions, the tone banks and
// drum sets, the converted instrument and the storage of its sample data.
#pragma once

#include <cstdint>

// Loads every slot marked NeededMarker, banks 127 down to 0 (bank 0 last, so that the
// fallback marks placed in bank 0 load in the same pass). Returns the number of marked slots
// left without an instrument.
int32_t loadNeededInstruments();

// Frees the loaded instruments of every bank and clears all marks.
void freeBankInstruments();

// Loads `name` as the default instrument (every program plays it); sets default_program to -1.
// 0 on success; -1 leaves everything as it was.
int32_t loadDefaultPatch(const char* name);
