// The block through which another program (the web page's plug-in, kelvran-open) hands the
// player a file name or a folder: one text ended by a zero byte in a block of 4096 bytes shared
// with this user's processes alone (platform/shared_block.h). The player creates it at
// start-up and keeps it for its whole run; it stays for the next player when this one ends.
#pragma once

#include <string>

constexpr int SharedFileBlockSize = 4096;

// Creates the block, empty, or takes over the block that another player of this user made
// (with its text); false with a sentence in `error` when it cannot (then there is no block).
// A second call keeps the block.
bool create_shared_file_block(std::string* error);
// The block's text (up to its first zero byte, at most 4095 bytes); false when there is no
// block. A block that another program removed or cut short is made again first (then the
// text is empty).
bool read_shared_file_block(std::string* text);
// Puts a text into the block, cut to 4095 bytes, as the plug-in does; false when there is no
// block.
bool write_shared_file_block(const std::string& text);
// Closes the block (its file stays for the next player).
void release_shared_file_block();
