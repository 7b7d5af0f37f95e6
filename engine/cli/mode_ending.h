// The file ending of each output mode that writes a file, by the mode's letter: what
// --output-dir names each song's file with.
#pragma once

// "wav" for 'w', ...; null for a mode that writes no file of its own kind (the sound card).
const char* file_ending_for_mode(char letter);
