// The veltrona program's exit status for one run of the engine: the engine's own (0 to 3),
// or 4 when the output could not be written completely (or was cut at the longest length its
// format holds), or 3 when a song could not be played, whole or in part.
// For a sound card that could not be opened it says why, on standard error.
#pragma once

#include "engine/driver/engine_run.h"

// The status of a run that could not open its output (a sound card, or a file name whose
// ending no mode writes).
constexpr int OutputOpenFailedStatus = 2;

int program_status(const EngineRun& run, int engineStatus);
