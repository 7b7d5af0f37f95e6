// The block through which a web page's plug-in hands the player a file name or a folder: one
// text ended by a zero byte in 4096 bytes. This stand-in keeps the block inside the process;
// the hand-off between processes replaces it behind the same calls.
#pragma once

#include <string>

constexpr int SharedFileBlockSize = 4096;

// Creates the block, empty; false when it could not be created (then there is no block).
bool create_shared_file_block();
// The block's text (up to its first zero byte, at most 4095 bytes); false when there is no
// block.
bool read_shared_file_block(std::string* text);
// Puts a text into the block, cut to 4095 bytes, as the plug-in does; false when there is no
// block.
bool write_shared_file_block(const std::string& text);
