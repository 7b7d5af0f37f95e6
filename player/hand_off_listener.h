// Makes the player's main window reachable by other programs of the same user (the web page's
// plug-in, kelvran-open): they find it by its exact title and deliver numbered commands, which
// run on the main thread through the dispatcher like the menus' commands. A sent command is
// answered once it has run; posted ones are not waited for. Commands of other users' processes
// are refused.
#pragma once

#include <string>

class CommandDispatcher;
class QWidget;

// Call on the main thread once the window's commands are installed. False, with a sentence in
// `error`, when the window cannot be registered (the player then works on its own).
bool register_player_window(const char* title, CommandDispatcher& dispatcher, std::string* error);
// Removes the window's entry; commands that are still queued run all the same.
void unregister_player_window();

// Tells the user in a message box owned by `owner` (and on standard error) that other programs
// cannot hand songs to the player, and why: the shared block or the window's entry could not
// be set up. Main thread only.
void report_hand_off_problem(QWidget* owner, const std::string& problem);
