// The player's string table: message texts, bar labels and hint texts, by id.
#pragma once

#include <cstdint>

// String ids the player's own code refers to.
enum StringId : int32_t {
    StringLoadFailed = 10,        // "Failed to load resource string"
    StringOpenDialogFailed = 11,  // "Failed to initiate open dialog"; also a refused file name
    StringChooseFileOpen = 26,    // "Choose File Open to load a MIDI"
};

// The text of a string, or null when the table has no such id.
const char* load_string(int32_t id);
