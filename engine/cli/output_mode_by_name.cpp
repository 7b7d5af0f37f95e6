#include "engine/cli/output_mode_by_name.h"

#include <strings.h>

#include <cstring>

#include "engine/control/path_name.h"

namespace {

// The name's ending from its last dot on, or empty: a dot that begins the name (a hidden file)
// or ends it starts no ending.
std::string endingOf(const char* fileName) {
    const char* name = name_after_last_slash(fileName);
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot == name || dot[1] == '\0') return "";
    return dot;
}

// Whether the blank-separated `endings` hold `ending`, whatever the case.
bool holdsEnding(const char* endings, const std::string& ending) {
    for (const char* at = endings; *at;) {
        size_t length = std::strcspn(at, " ");
        if (length == ending.size() && strncasecmp(at, ending.c_str(), length) == 0) return true;
        at += length;
        at += std::strspn(at, " ");
    }
    return false;
}

}  // namespace

const OutputMode* output_mode_for_name(const EngineRun& run, const char* fileName) {
    std::string ending = endingOf(fileName);
    if (ending.empty()) return &run.rawFileMode;
    for (const OutputMode* const* mode = run.outputModes; *mode; ++mode)
        if (holdsEnding((*mode)->endings, ending)) return *mode;
    return nullptr;
}

std::string unwritable_ending_message(const EngineRun& run, const char* fileName) {
    std::string endings;
    for (const OutputMode* const* mode = run.outputModes; *mode; ++mode) {
        if (!*(*mode)->endings) continue;
        if (!endings.empty()) endings += ' ';
        endings += (*mode)->endings;
    }
    return std::string(fileName) + ": cannot write a file ending in \"" + endingOf(fileName) +
           "\"; the endings it can write are " + endings + " (or name a format with -O)";
}
