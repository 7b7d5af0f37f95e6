/*
 * Looks up an output-mode letter's file ending by scanning a fixed table of four letters.
 */
#include "engine/cli/mode_ending.h"

namespace {

struct ModeEnding {
    char letter;
    const char* ending;
};

constexpr ModeEnding ModeEndings[] = {
    {'w', "wav"},
    {'r', "raw"},
    {'f', "flac"},
    {'v', "ogg"},
};

}  // namespace

const char* file_ending_for_mode(char letter) {
    for (const ModeEnding& mode : ModeEndings)
        if (mode.letter == letter) return mode.ending;
    // Any other letter gets null, including '\0'.
    return nullptr;
}
