#include "player/shared_file_block.h"

#include <cstdio>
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
    if (block.path().empty()) return false;
    // Another program of the user may have removed the block or cut it short since the last
    // look: it is made whole again, so that this and every later hand-off finds it.
    std::string error;
    if (!block.restore(&error)) {
        std::fprintf(stderr, "kelvran: %s\n", error.c_str());
        return false;
    }
    return block.read_text(text);
}

bool write_shared_file_block(const std::string& text) {
    std::lock_guard<std::mutex> guard(blockLock);
    return block.write_text(text.substr(0, SharedFileBlockSize - 1));
}

void release_shared_file_block() {
    std::lock_guard<std::mutex> guard(blockLock);
    block.close();
}
