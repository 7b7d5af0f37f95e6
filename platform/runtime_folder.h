// Folders that belong to one user alone: the runtime folder where the user's running programs
// find each other, and private folders in general (the plug-in's downloads).
//
// A private folder is a real directory (not a symbolic link), owned by this user, with no
// access for the group or others. An existing folder that fails any of these is refused, not
// repaired: another user may have made it to catch what this user puts there.
#pragma once

#include <cstddef>
#include <string>

// Longest path a local socket can be bound to (the address field holds 108 bytes with the
// terminator); socket_address.h reaches sockets in longer paths.
constexpr size_t MaxSocketPathLength = 107;

// Makes `path` (mode 0700) when it is missing, then checks it as above. With `makeParents`,
// missing parent folders are made too (mode 0700); existing parents are not checked. False
// with a sentence in `error` when the folder cannot be had.
bool make_private_folder(const std::string& path, bool makeParents, std::string* error);

// Where the runtime folder is, without making it: "$XDG_RUNTIME_DIR/kelvran" when that
// variable holds an absolute path (of any length), otherwise "/tmp/kelvran-<uid>".
std::string runtime_folder_path();

// The runtime folder, made or checked as a private folder.
bool runtime_folder(std::string* path, std::string* error);
