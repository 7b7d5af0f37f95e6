// Where the programs (veltrona and kelvran) find the default configuration "kelvran.cfg"
// without being told: ../share/kelvran beside the program, installed or in its build tree
// (which holds a copy of the project's config folder there).
#pragma once

#include "engine/config/file_search.h"

// Adds those folders that exist to `path`; `ui` gets the run's reports.
void add_default_configuration_directories(SearchPath& path, InterfaceMode& ui);
