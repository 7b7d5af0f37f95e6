// The engine's one entry, driven exactly like a command-line program. The rest of the driver
// is beside it in this folder: the option scanner and the options' checks, decimal numbers,
// the help text, the process-wide settings and where the engine's own lines go.
#pragma once

#include <cstdint>

// Status: 0 played, help printed or only the program name given; 1 option or configuration
// error, or no file name; 2 the output mode could not be opened; 3 the interface could not
// be opened.
int32_t engine_main(int32_t argc, char** argv);
