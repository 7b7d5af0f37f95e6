// veltrona --output-dir DIR [--jobs N] SONG...: each song into a file of its own in DIR, named
// after the song with the ending of the output mode (DIR/song.wav for song.mid, unless -O
// chooses another mode), N songs at a time (one per core by default).
//
// Each song is rendered by an engine run of its own, on a thread of its own, exactly as
// `veltrona -o DIR/<name> SONG` would render it with the same options, so that every file is
// byte for byte what a one-song run writes: a run carries state from song to song (the
// voices, the reader's registers), which a shared run would let leak into the next song. The
// options and the configuration are checked once, before any song starts. Messages of a song
// name it; while standard error is a terminal a line tells how many songs are done. The status
// is the highest of the songs' statuses.
#pragma once

#include <vector>

#include "engine/driver/command_line.h"

// `line` is what parse_command_line read from `arguments` (a copy of the program's vector,
// reordered by it, without a terminating null).
int render_to_output_folder(const ParsedCommandLine& line, const std::vector<char*>& arguments);
