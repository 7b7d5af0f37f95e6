// The output mode a file name asks for, for a command line that names an output file (-o)
// without choosing a mode (-O): ".wav" is a RIFF WAVE file, ".flac" FLAC, ".ogg" and ".oga"
// Ogg Vorbis; anything else, standard output ("-") included, gets the raw samples.
#pragma once

// The -O option for the name, such as "-Ow".
const char* output_mode_option_for_name(const char* fileName);
