// The veltrona program's exit status for one run of the engine: the engine's own (0 to 3),
// or 4 when the output could not be written completely, or 3 when a song could not be played.
// For a sound card that could not be opened it says why, on standard error.
#pragma once

#include "engine/driver/engine_run.h"

int program_status(const EngineRun& run, int engineStatus);
