// What the player and the programs that hand it files agree on: the title by which the
// player's main window is found, the name of the shared block, and the command numbers.
#pragma once

#include <cstdint>

// The player's main window has exactly this title for its whole run.
constexpr const char* PlayerWindowTitle = "Untitled - KELVRAN powered by veltrona";

// Base of the shared block's name (shared_block.h derives the system name from it). The block
// holds one text ended by a zero byte: a folder with 414, a MIDI file's full path with 412.
constexpr const char* SharedFileNameBlockName = "\\SHAREMEM\\KELVRANFILE";

// Commands another process delivers to the player's window (as WM_COMMAND, id in the low 16
// bits of the first parameter, second parameter 0).
enum HandOffCommand : uint32_t {
    HandOffPlay = 400,            // posted
    HandOffStop = 401,            // posted
    HandOffPause = 402,           // posted
    HandOffLoadSharedName = 412,  // sent: the block's text becomes the current file
    HandOffPageClosed = 413,      // posted: a plug-in instance ended
    HandOffSetDirectory = 414,    // sent: the block's text becomes the current folder
    HandOffShowWindow = 417,      // posted: the window comes to the front (a second start)
};
