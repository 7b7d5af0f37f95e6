// Where the programs (veltrona and kelvran) find the default configuration "kelvran.cfg"
// without being told: ../share/kelvran beside the installed program, and the project's config
// folder when the program runs from the build tree it was built in.
#pragma once

#include "engine/config/file_search.h"

// Adds those folders that exist to `path`; `ui` gets the run's reports.
void add_default_configuration_directories(SearchPath& path, InterfaceMode& ui);
