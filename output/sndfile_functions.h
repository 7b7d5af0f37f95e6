// The libsndfile functions the encoded file modes use, from libsndfile loaded when the first
// such file is opened (platform/system_library.h).
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

#include "platform/system_library.h"

struct SndfileFunctions {
    decltype(&sf_open_virtual) open_virtual;
    decltype(&sf_format_check) format_check;
    decltype(&sf_command) command;
    decltype(&sf_writef_short) writef_short;
    decltype(&sf_close) close;
    decltype(&sf_strerror) strerror;

    std::vector<LibraryFunction> entries();
};

// The functions, loaded on the first call; null when libsndfile could not be loaded, and
// then `reason` holds the dynamic linker's text.
const SndfileFunctions* sndfile_functions(std::string& reason);
