#include "player/shared_file_block.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

std::mutex blockLock;
bool blockExists = false;
char block[SharedFileBlockSize];

}  // namespace

bool create_shared_file_block() {
    std::lock_guard<std::mutex> guard(blockLock);
    std::memset(block, 0, sizeof block);
    blockExists = true;
    return true;
}

bool read_shared_file_block(std::string* text) {
    std::lock_guard<std::mutex> guard(blockLock);
    if (!blockExists) return false;
    *text = std::string(block, strnlen(block, sizeof block - 1));
    return true;
}

bool write_shared_file_block(const std::string& text) {
    std::lock_guard<std::mutex> guard(blockLock);
    if (!blockExists) return false;
    size_t length = std::min(text.size(), sizeof block - 1);
    std::memcpy(block, text.data(), length);
    block[length] = '\0';
    return true;
}
