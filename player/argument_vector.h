// The argument vector the player thread hands to the engine: 255 arguments, argument k always
// pointing at slot k, each slot 255 bytes (at most 254 characters).
//
// The main thread builds a fresh vector while the engine is idle, and appends file names while
// it plays. An append writes the slot first and only then raises the engine's play count, so
// the engine never counts an argument that is not yet written.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/player_settings.h"

constexpr int32_t ArgumentCount = 255;   // arguments 0..254
constexpr int32_t ArgumentSlotSize = 255;
constexpr int32_t FreshListArguments = 11;  // program, ten options and values, one file

extern char argumentSlots[ArgumentCount][ArgumentSlotSize];
extern char* argumentVector[ArgumentCount];
// Index of the last argument in use; the engine is called with this + 1 as its count.
extern std::atomic<int32_t> lastArgumentIndex;

// Points every argument at its slot and empties the vector.
void allocate_argument_vector();

// Fills arguments 0..10 from `settings` and `fileName` ("kelvran", "-s", rate, "-p", voices,
// "-C", ratio, "-O" with five letters, "-o", output file, the file name) and sets
// lastArgumentIndex to 10. Returns false, leaving lastArgumentIndex as it was, when a text does
// not fit its slot.
bool build_argument_vector(const PlayerSettings& settings, const char* fileName);

// Puts `fileName` into the next slot, then raises the engine run's play count by one. Returns
// false and changes nothing when the vector is full or the name does not fit a slot.
bool append_argument(const char* fileName);
