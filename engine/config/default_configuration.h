// Where the programs (veltrona and kelvran) find the default configuration "kelvran.cfg"
// without being told: ../share/kelvran beside the program, installed or in its build tree
// (which holds a copy of the project's config folder there).
#pragma once

// Adds those folders that exist to the search path (engine/config/file_search.h).
void add_default_configuration_directories();
