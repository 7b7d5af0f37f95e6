// Configuration files: search directories, tone banks and drum sets with their patch names and
// per-entry options, and the default patch. Beside the reader in this folder: the settings of a
// synth, the banks, the search path along which every file the engine reads is opened, the
// default configuration's folders, decimal numbers and the checked allocation of engine data.
// This folder includes only the control interface (engine/control/).
#pragma once

#include "engine/config/file_search.h"
#include "engine/config/patch_bank.h"
#include "engine/config/synth_settings.h"
#include "engine/control/control_interface.h"

// Reads `name` into `configuration` and `settings` (its "default" line), found as `relative`
// says (engine/config/file_search.h). Only regular files are read, of at most 1 MiB with lines
// of at most 1022 characters. The folder of each file read goes into the search path (its own
// "dir" lines come before it), so that the names a file writes are found beside it, and
// "source" names are looked for along the search path alone. Messages go to `ui`, complaints
// about the files to ui.complain, each naming the file, the line and the word at fault. 0 on
// success; -1 if the file cannot be opened; -2 for an error inside the file.
int read_configuration(Configuration& configuration, SynthSettings& settings, InterfaceMode& ui,
                       const char* name,
                       RelativeNames relative = RelativeNames::CurrentFolderFirst);
