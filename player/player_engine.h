// The engine run of the player window: the synth, song player, interfaces and output modes that
// the player thread's calls of the engine's entry work with and keep from one play request to
// the next. The window's threads reach it here: the pending command word and the play count
// through which the main thread steers a running list, and the sound card mode whose tuning the
// settings set and whose device Pause pauses. (The run's own header is not included here: the
// window's code includes Qt's, whose keywords would clash with the engine's names.)
#pragma once

#include <atomic>
#include <cstdint>

#include "output/dart_mode.h"

class EngineRun;

struct PlayerEngine {
    EngineRun& run;
    std::atomic<int32_t>& pendingCommand;
    std::atomic<int32_t>& playCount;
    DartMode& dartMode;
    const int32_t& songPosition;  // frames the song that plays has reached (the player thread's)
};

// Made on first use; lives until the process ends (the player thread may still use it then).
PlayerEngine& player_engine();

// Adds the default configuration's folders to the run's search path (the program does; its
// tests give configurations of their own).
void add_player_default_configuration();

// True when one of the run's output modes has `letter` (option -O's first letter).
bool player_output_letter_known(uint8_t letter);

// Runs the engine's entry on the player's run.
int32_t run_player_engine(int32_t argc, char** argv);
