// The plug-in's one setting, "dir": the folder that holds the player program (without a
// trailing "/"). Stored like the player's settings: organisation "Vorlagh", application
// "KELVRANPlugin", group "Settings" ($XDG_CONFIG_HOME/Vorlagh/KELVRANPlugin.conf).
#pragma once

#include <string>

// The stored folder; "" when there is none.
std::string read_player_directory();
void write_player_directory(const std::string& directory);
