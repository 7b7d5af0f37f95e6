// The engine's one entry, driven exactly like a command-line program.
#pragma once

#include <cstdint>

// Status: 0 played, help printed or only the program name given; 1 option or configuration
// error, or no file name; 2 the output mode could not be opened; 3 the interface could not
// be opened.
int32_t engine_main(int32_t argc, char** argv);
