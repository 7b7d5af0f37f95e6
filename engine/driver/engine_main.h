// The engine's entry for the programs, driven exactly like a command-line program, on a run
// that keeps what the calls set up (engine_run.h). The rest of the driver is beside it in this
// folder: the table of options, the reading of the command line and the options' values, the
// choice of the configuration, and the help text. The driver is the top
// of the engine: it may include every other folder of engine/ and output/, and none of them
// includes it.
#pragma once

#include <cstdint>

#include "engine/driver/engine_run.h"

// Options may stand anywhere among the file names (engine/driver/command_line.h); the
// vector's pointers are reordered, options first. Status: 0 played, or help, version or the
// configuration report printed; 1 option or configuration error, or no file name; 2 the output
// mode could not be opened; 3 the interface could not be opened.
int32_t engine_main(EngineRun& run, int32_t argc, char** argv);

// Reads the options and the configuration into `run` as engine_main does, reporting what is
// wrong, and stops before anything is opened or played: 0 when engine_main would go on to play
// (a program checks once this way what it then runs for many songs), else engine_main's status.
int32_t engine_check(EngineRun& run, int32_t argc, char** argv);
