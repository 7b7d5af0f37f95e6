// The engine's entry for the programs, driven exactly like a command-line program, on a run
// that keeps what the calls set up (engine_run.h). The rest of the driver is beside it in this
// folder: the option scanner and the options' checks, and the help text. The driver is the top
// of the engine: it may include every other folder of engine/ and output/, and none of them
// includes it.
#pragma once

#include <cstdint>

#include "engine/driver/engine_run.h"

// Status: 0 played, help printed or only the program name given; 1 option or configuration
// error, or no file name; 2 the output mode could not be opened; 3 the interface could not
// be opened.
int32_t engine_main(EngineRun& run, int32_t argc, char** argv);
