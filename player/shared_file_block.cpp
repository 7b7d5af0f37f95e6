#include "player/shared_file_block.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/hand_off_protocol.h"
#include "platform/shared_block.h"

static_assert(SharedFileBlockSize == static_cast<int>(SharedBlockSize));

namespace {

std::mutex blockLock;
SharedBlock block;

}  // namespace

bool create_shared_file_block(std::string* error) {
    std::lock_guard<std::mutex> guard(blockLock);
    if (block.valid()) return true;
    // A block another player made keeps its text: a hand-off to that player may be under way.
    return block.create(shared_block_path(SharedFileNameBlockName), error);
}

bool read_shared_file_block(std::string* text) {
    std::lock_guard<std::mutex> guard(blockLock);
    if (!block.valid()) return false;
    // Another process writes the block: only the bytes before the last one count, whatever
    // it left there.
    const char* data = block.data();
    *text = std::string(data, strnlen(data, SharedFileBlockSize - 1));
    return true;
}

bool write_shared_file_block(const std::string& text) {
    std::lock_guard<std::mutex> guard(blockLock);
    if (!block.valid()) return false;
    size_t length = std::min(text.size(), static_cast<size_t>(SharedFileBlockSize - 1));
    std::memcpy(block.data(), text.data(), length);
    block.data()[length] = '\0';
    return true;
}

void release_shared_file_block() {
    std::lock_guard<std::mutex> guard(blockLock);
    block.close();
}
