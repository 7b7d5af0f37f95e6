// The engine's banner (no options given) and its help text (-h), on standard output.
#pragma once

#include "engine/driver/engine_run.h"

void print_banner();
// The help lists the output modes and the interfaces of `run`.
void print_help(const EngineRun& run, const char* programName);
