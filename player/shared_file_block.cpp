#include "player/shared_file_block.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/hand_off_protocol.h"
#include "platform/shared_block.h"

static_assert(SharedFileBlockSize == static_cast<int>(SharedBlockSize));

namespace {

std::mutex blockLock;
SharedBlock block;
bool releaseRegistered = false;

}  // namespace

bool create_shared_file_block() {
    std::lock_guard<std::mutex> guard(blockLock);
    if (!block.valid()) {
        std::string error;
        if (!block.create(shared_block_name(SharedFileNameBlockName), &error)) {
            std::fprintf(stderr, "kelvran: %s\n", error.c_str());
            return false;
        }
        if (!releaseRegistered) {
            releaseRegistered = true;
            std::atexit(release_shared_file_block);
        }
    }
    std::memset(block.data(), 0, SharedFileBlockSize);
    return true;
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
    block.remove_created_name();
    block.close();
}
