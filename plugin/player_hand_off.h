// Finding the player's window, starting the player when it is not running, and handing it a
// folder or a file through the shared block and its commands. The plug-in and kelvran-open
// share this code (it uses no windows: messages go through a hook, to standard error unless
// the plug-in shows them in boxes).
//
// Several programs of one user may hand files at once; two locks of the runtime folder keep
// them apart: one while a player is being started, so that one player runs, and one from
// writing the block until the player has answered and been asked to play, so that no file
// overwrites another in the block.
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
constexpr size_t MaxPlayerFileNameLength = 254;

extern const char* const DemonStartTitle;    // "KELVRAN Demon Start Error"
extern const char* const DemonHandOffTitle;  // "KELVRAN Demon Hand-off Error"

// How a message reaches the user; the standard hook writes "title: text" to standard error.
using HandOffMessageCall = void (*)(const std::string& text, const std::string& title);
void set_hand_off_messages(HandOffMessageCall call);
void hand_off_message(const std::string& text, const std::string& title);

// What a search for the player found.
enum class PlayerSearch {
    Found,
    Missing,       // no player runs: one may be started
    NotAnswering,  // a player runs but does not answer (stopped, hung): none may be started
    Unreachable,   // the runtime folder cannot be used: a started player could not be reached
};
// Searches the user's windows for the player's exact title and sets playerWindow; the last two
// outcomes are told in a message.
PlayerSearch search_for_player();
// The same without messages: the window, or empty.
WindowAddress find_player_window();

// The player program in `directory` ("/kelvran" appended); a relative folder counts from the
// current folder.
std::string player_program(const std::string& directory);
bool player_program_exists(const std::string& directory);

// Makes sure that a player runs. Waits for any other program of the user that is starting
// one, then, when there is still none, starts the player in `directory` (its output goes to
// "player.log" in the user's cache folder), waits at most PlayerStartTimeoutMs for its window
// and sends it the folder (hand_off_directory). True once a player's window is there; false,
// after a message, when none could be had.
bool start_player(const std::string& directory);

// Writes `directory` (made absolute) into the block and sends command 414. False when the
// block or the player cannot be reached.
bool hand_off_directory(const std::string& directory);

// Why the player cannot take `folder`/`name` as its file (a clause naming the folder or the
// path and its length), or "" when it can: the folder must have at most MaxHandOffFolderLength characters, the whole
// path at most MaxPlayerFileNameLength.
std::string hand_off_path_problem(const std::string& folder, const std::string& name);

// Hands the stored file `folder`/`name` to the player: its full path into the block, then
// command 412.
enum class HandOffResult {
    HandedOff,
    Refused,   // the path does not fit: the caller deletes the file
    NoPlayer,  // the block or the window cannot be reached: nothing was handed off
    NoAnswer,  // the player did not answer in time (told in a message): nothing was handed off
};
HandOffResult hand_off_file(const std::string& folder, const std::string& name);

// Holds the user's hand-off lock for its lifetime, waiting at most CommandAnswerTimeoutMs and
// two seconds for another program's hand-off to end. A caller that posts Play after a file
// holds it across both, so that its Play reaches the player before another program's file.
// The hand-offs above take it themselves when the caller does not hold it; one thread only.
class HandOffLock {
public:
    HandOffLock();
    ~HandOffLock();
    HandOffLock(const HandOffLock&) = delete;
    HandOffLock& operator=(const HandOffLock&) = delete;
    // False when the wait ran out or the lock's file cannot be used; error() says why.
    bool held() const;
    const std::string& error() const;
};

// Posts a command to the player's window (lost when there is none).
void post_player_command(uint32_t command);
