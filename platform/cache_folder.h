// The user's cache folder for this system's files (the plug-in's downloads, the log of a
// player started by another program).
#pragma once

#include <string>

// $XDG_CACHE_HOME/kelvran, or $HOME/.cache/kelvran when XDG_CACHE_HOME is unset or not
// absolute (the home folder from the user database when HOME is not usable either). Not made.
std::string cache_folder_path();
