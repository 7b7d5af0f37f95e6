// Where the engine's few lines for the user go ("MIDI file: ...", "Load Instr", the event
// count, the device's lines): standard output, except while the rendered audio itself goes to
// standard output (-o -), when they move to standard error so the audio stays intact.
#pragma once

#include <cstdio>

FILE* notice_stream();

// Set by the engine entry once it knows where the output goes.
void set_notices_to_standard_error(bool toStandardError);

// Set by a program that embeds the engine and owns both standard streams (the library): the
// lines are then dropped.
void set_notices_discarded(bool discarded);
