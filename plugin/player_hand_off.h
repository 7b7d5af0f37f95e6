// Finding the player's window, starting the player when it is not running, and handing it a
// folder or a file through the shared block and its commands. The plug-in and kelvran-open
// share this code (it uses no windows: messages go through a hook, to standard error unless
// the plug-in shows them in boxes).
#pragma once

#include <cstdint>
#include <string>

#include "platform/command_channel.h"

// The player's window as last found, shared by all instances of the process; empty when the
// last search found none.
extern WindowAddress playerWindow;

// How long a started player has to show its window.
constexpr int PlayerStartTimeoutMs = 10000;
// A folder path longer than this cannot take a downloaded file's name.
constexpr size_t MaxHandOffFolderLength = 243;
// Longest file path the player takes as its current file.
constexpr size_t MaxPlayerFileNameLength = 255;

extern const char* const DemonStartTitle;

// How a message reaches the user; the standard hook writes "title: text" to standard error.
using HandOffMessageCall = void (*)(const std::string& text, const std::string& title);
void set_hand_off_messages(HandOffMessageCall call);
void hand_off_message(const std::string& text, const std::string& title);

// Searches the user's windows for the player's exact title; sets playerWindow.
WindowAddress find_player_window();

// The player program in `directory` ("/kelvran" appended); a relative folder counts from the
// current folder.
std::string player_program(const std::string& directory);
bool player_program_exists(const std::string& directory);

// Starts the player in `directory` and waits (at most PlayerStartTimeoutMs) for its window.
// True once the window has been found; false, after a message, when the program could not be
// started or its window did not appear in time.
bool start_player(const std::string& directory);

// Writes `directory` (made absolute) into the block and sends command 414. False when the
// block or the player cannot be reached.
bool hand_off_directory(const std::string& directory);

// Hands the stored file `folder`/`name` to the player: its full path into the block, then
// command 412.
enum class HandOffResult {
    HandedOff,
    Refused,   // the path does not fit: the caller deletes the file
    NoPlayer,  // the block or the window cannot be reached: nothing was handed off
};
HandOffResult hand_off_file(const std::string& folder, const std::string& name);

// Posts a command to the player's window (lost when there is none).
void post_player_command(uint32_t command);
