// What the plug-in does about the player when an instance is created: find its window, or
// start it from the stored folder ("dir"), asking the user for the folder in the Registry Path
// dialog while the stored one holds no player, and send it its folder.
#pragma once

#include <string>

extern const char* const DemonNotFoundTitle;      // "KELVAN Demon NOT Found Error!"
extern const char* const DemonNotFoundFirstText;  // the long text, before the first dialog
extern const char* const DemonNotFoundAgainText;  // after a wrong folder was entered

// The Registry Path dialog loop: shows `current`, stores each directory entered in "dir" and
// asks again while it holds no player. Returns the directory last entered (or `current` after
// an immediate Cancel).
std::string ask_player_directory(const std::string& current);

void find_or_start_player();

// Shows the hand-off's messages in message boxes (information icon) instead of on standard
// error.
void use_message_boxes();
