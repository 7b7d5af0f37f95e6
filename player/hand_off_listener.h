// Makes the player's main window reachable by other programs of the same user (the web page's
// plug-in, kelvran-open): they find it by its exact title and deliver numbered commands, which
// run on the main thread through the dispatcher like the menus' commands. A sent command is
// answered once it has run; posted ones are not waited for. Commands of other users' processes
// are refused.
#pragma once

class CommandDispatcher;

// Call on the main thread once the window's commands are installed. False, with a message on
// standard error, when the window cannot be registered (the player then works on its own).
bool register_player_window(const char* title, CommandDispatcher& dispatcher);
// Removes the window's entry; commands that are still queued run all the same.
void unregister_player_window();
