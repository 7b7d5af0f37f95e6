// The argument vector the player thread hands to the engine: 255 arguments, argument k always
// pointing at slot k, each slot 255 bytes (at most 254 characters).
//
// The main thread builds a fresh vector while the engine is idle, and appends file names while
// it plays. An append writes the slot first and only then raises the engine's play count, so
// the engine never counts an argument that is not yet written; the engine closes the count
// when it leaves the list, so an append never counts a name that nobody will play.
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
// "-C", ratio, "-O" with five letters, "-o", output file, the file name), sets
// lastArgumentIndex to 10 and opens the list for appends (player_engine().playCount 1). Call
// only while the engine is idle. Returns false, leaving everything as it was, when a text does
// not fit its slot.
bool build_argument_vector(const PlayerSettings& settings, const char* fileName);

enum class AppendResult {
    Appended,
    Full,    // no free slot, or the name does not fit one: nothing changed
    Closed,  // the list has ended (or not been opened): nothing changed, the name is not played
};
// Puts `fileName` into the next slot, then raises player_engine().playCount by one, unless the
// engine has closed the list meanwhile (count 0).
AppendResult append_argument(const char* fileName);
