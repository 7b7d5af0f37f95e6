// An output file must never be one of the files a run reads: writing it would destroy the song
// or the configuration before, or after, it is read (also when the two names differ: a
// symbolic link, "./a.mid" for "a.mid", /dev/stdin).
#pragma once

#include <cstdint>
#include <string>

#include "engine/config/patch_bank.h"

// Whether the output `outputName` ("-" is standard output) is the same file (device and inode)
// as a song of `songs` (as given or along the configuration's search path, looked at without
// being opened; "-" is standard input) or as a configuration file read into `configuration`.
// When it is, writes a message that names both on standard error and returns true.
bool output_is_an_input(const std::string& outputName, char** songs, int32_t songCount,
                        const Configuration& configuration);
