// How the veltrona program ends on a signal. SIGINT, SIGTERM and SIGHUP remove the temporary of
// an output file that is not complete (the file it would replace stays as it was), then end
// the program by the same signal, so that its caller sees what ended it (a shell reports 130,
// 143 or 129; a shell loop stops on Ctrl-C). SIGPIPE is ignored: a reader that goes away is a
// failed write like any other, reported with the write-failure status.
#pragma once

#include "engine/driver/engine_run.h"

// Handles the signals for `run` until forget_ending_signals(). A signal the caller chose to
// ignore (nohup, a background job) stays ignored.
void handle_ending_signals(const EngineRun& run);

// Leaves the run alone from now on (it is about to go).
void forget_ending_signals();
