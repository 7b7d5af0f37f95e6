// Where the library finds the default instrument set "kelvran.cfg" when its caller names no
// configuration, as the programs find theirs: ../share/kelvran beside the installed library
// (a relative path, so that a moved installation still finds it, and so does the build tree,
// which has the installed layout; for the static library, beside the program that linked
// it), and the share folder of the prefix it was built for. A host that installs the set
// elsewhere names its folder in the settings (data_directory), which replaces both.
#pragma once

#include <string>
#include <vector>

// The folders the default set is looked for in, the first tried first.
std::vector<std::string> default_set_directories();
