// A block of 4096 bytes shared by one user's processes: the player creates it at start-up,
// another process of the same user opens it for one exchange.
//
// The block is a file of the user's runtime folder (runtime_folder.h), mapped into memory:
// the folder admits nobody else, so no other user can make the name first or read the block.
// The file has mode 0600 and outlives its creator: a player that ended, however it ended,
// leaves nothing that stands in the next one's way, and a player that took the block over
// keeps it when the creator ends.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t SharedBlockSize = 4096;

// The block's file in the runtime folder: the base name without its leading backslash,
// backslashes turned into dots, so "\SHAREMEM\KELVRANFILE" gives
// "<runtime folder>/SHAREMEM.KELVRANFILE".
std::string shared_block_path(const std::string& baseName);

class SharedBlock {
public:
    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // Creates the block, cleared, or takes the existing block of this user (then its content
    // stays). False with a sentence in `error` when neither works.
    bool create(const std::string& path, std::string* error);
    // Opens an existing block for reading and writing.
    bool open(const std::string& path, std::string* error);
    // Unmaps the block; the file stays.
    void close();

    bool valid() const { return data_ != nullptr; }
    char* data() const { return data_; }
    const std::string& path() const { return path_; }

private:
    bool openFile(const std::string& path, bool create, std::string* error);

    char* data_ = nullptr;
    std::string path_;
};
