// Reading the engine's command line the way GNU programs read theirs: options anywhere among
// the songs, up to a "--" after which every argument is a song; letters grouped (-Ff) and
// their values joined (-s44) or apart (-s 44); long names with their value after "=" or apart
// (--rate=44.1, --rate 44.1), also shortened while only one name begins so (--verb).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/driver/option_table.h"

struct ParsedOption {
    const EngineOption* option;
    std::string spelled;  // "-s", or the whole long name "--rate"
    const char* value;    // null when the option takes none
};

struct ParsedCommandLine {
    std::vector<ParsedOption> options;  // in the order given
    // What could not be read, one message each ("--bogus: unknown option").
    std::vector<std::string> errors;
    // Index of the first song in the reordered vector; the songs run to its end.
    int32_t firstSong = 1;
};

// Reads argv[1..argc-1] and reorders its pointers (not the texts): the options with their
// values first, then the "--" if there was one, then the songs in their order. Reading the
// reordered vector again gives the same result. Names that a caller appends after argc while
// the songs play (the player window does) stay after the songs.
ParsedCommandLine parse_command_line(int32_t argc, char** argv);
