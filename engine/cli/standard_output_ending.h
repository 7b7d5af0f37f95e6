// Keeps the shell's prompt on a line of its own: the engine's lines on standard output ("MIDI
// file: ...", "Load Instr") have no line ends of their own, so the program ends what it wrote
// there with one when it is missing. Nothing is added when the program wrote no text there (as
// when the rendered audio goes to standard output).
#pragma once

// Routes the text the program writes to standard output (the C stream) through a stream that
// remembers its last character. Call it first, before anything is written.
void watch_standard_output_ending();

// Flushes standard output and writes a line end when its text does not end with one.
void end_standard_output_line();
