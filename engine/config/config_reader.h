// Configuration files: search directories, tone banks and drum sets with their patch names and
// per-entry options, and the default patch. Beside the reader in this folder: the search path
// along which every file the engine reads is opened, the default configuration's folders, and
// the checked allocation of engine data.
#pragma once

// Reads `name` (along the search path). 0 on success; -1 if the file cannot be opened or the
// "source" nesting is too deep; -2 for an error inside the file.
int read_configuration(const char* name);

// Where the reader's complaints about the files go: standard error, or, once set, this
// function, one text for each complaint without its line end (null sets standard error back).
using ConfigurationErrorSink = void (*)(const char* text);
void set_configuration_error_sink(ConfigurationErrorSink sink);
