// The output mode a file name asks for, for a command line that names an output file (-o)
// without choosing a mode (-O): the mode whose endings (OutputMode::endings) hold the name's
// ending, compared without regard to case (".wav" is a RIFF WAVE file, ".flac" FLAC, ".ogg" and
// ".oga" Ogg Vorbis, ".aiff" AIFF...). A name without an ending (standard output "-",
// /dev/null, a FIFO) gets the raw samples; a name whose ending no mode writes gets none.
#pragma once

#include <string>

#include "engine/driver/engine_run.h"

// The mode for the name, or null when its ending is one that no mode writes.
const OutputMode* output_mode_for_name(const EngineRun& run, const char* fileName);

// The message that refuses `fileName`, whose ending no mode writes: it names the ending and
// lists those the run's modes write.
std::string unwritable_ending_message(const EngineRun& run, const char* fileName);
