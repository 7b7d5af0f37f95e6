// Where the library finds the default instrument set "kelvran.cfg" when its caller names no
// configuration, as the programs find theirs: ../share/kelvran beside the installed library
// (a relative path, so that a moved installation still finds it, and so does the build tree,
// which has the installed layout; for the static library, beside the program that linked
// it), and the share folder of the prefix it was built for.
#pragma once

#include "engine/config/file_search.h"

// Adds those folders that exist to `path`; the one beside the library is tried first.
void add_default_set_directories(SearchPath& path, InterfaceMode& ui);
