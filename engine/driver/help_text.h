// The engine's version (--version), its help text (-h, --help) on standard output, and the
// short usage on standard error for a command line without a song.
#pragma once

#include "engine/driver/engine_run.h"

void print_version(const char* programName);
// The help lists the options of engine/driver/option_table.h and the output modes and the
// interfaces of `run`.
void print_help(const EngineRun& run, const char* programName);
void print_usage(const char* programName);
