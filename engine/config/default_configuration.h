// Where the programs (veltrona and kelvran) find the default configuration "kelvran.cfg"
// without being told: ../share/kelvran beside the installed program, and the project's config
// folder when the program runs from the build tree it was built in.
#pragma once

// Adds those folders that exist to the search path (engine/config/file_search.h).
void add_default_configuration_directories();
