// Where the library finds the default instrument set "kelvran.cfg" when its caller names no
// configuration, as the programs find theirs: ../share/kelvran beside the installed library
// (a relative path, so that a moved installation still finds it), the share folder of the
// prefix it was built for, and the sources' config folder when it runs from its build tree.
#pragma once

#include "engine/config/file_search.h"

// Adds those folders that exist to `path`; the one beside the library is tried first.
void add_default_set_directories(SearchPath& path, InterfaceMode& ui);
