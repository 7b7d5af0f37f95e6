// Configuration files: search directories, tone banks and drum sets with their patch names and
// per-entry options, and the default patch. Beside the reader in this folder: the settings of a
// synth, the banks, the search path along which every file the engine reads is opened, the
// default configuration's folders, decimal numbers and the checked allocation of engine data.
// This folder includes only the control interface (engine/control/).
#pragma once

#include "engine/config/patch_bank.h"
#include "engine/config/synth_settings.h"
#include "engine/control/control_interface.h"

// Reads `name` (along the configuration's search path) into `configuration` and `settings`
// (its "default" line). Messages go to `ui`, complaints about the files to ui.complain. 0 on
// success; -1 if the file cannot be opened or the "source" nesting is too deep; -2 for an
// error inside the file.
int read_configuration(Configuration& configuration, SynthSettings& settings, InterfaceMode& ui,
                       const char* name);
