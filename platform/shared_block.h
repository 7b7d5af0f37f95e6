// A block of 4096 bytes shared by one user's processes: the player creates it at start-up,
// another process of the same user writes a text into it for one exchange.
//
// The block is a file of the user's runtime folder (runtime_folder.h): the folder admits
// nobody else, so no other user can make the name first or read the block. The file has mode
// 0600 and outlives its creator: a player that ended, however it ended, leaves nothing that
// stands in the next one's way, and a player that took the block over keeps it when the
// creator ends.
//
// The file is read and written through its descriptor, never mapped: another program of the
// user that cuts it short costs a reader the text, where a mapping would kill the reader
// (SIGBUS) at its next look.
#pragma once

#include <sys/types.h>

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
    // stays); a block cut short is grown back to its size. False with a sentence in `error`
    // when neither works.
    bool create(const std::string& path, std::string* error);
    // Opens the block for one exchange. A block that is gone (another program removed it) is
    // made again, so that its owner finds the text there (see restore()).
    bool open(const std::string& path, std::string* error);
    // Closes the descriptor; the file stays.
    void close();

    // The owner's look before each read: when the file at the path is no longer the one this
    // object holds (removed, or removed and made again by a writer), the file at the path is
    // taken or made afresh; a file cut short is grown back to the block's size (the text it
    // held is lost). False with a sentence in `error` when no block can be had.
    bool restore(std::string* error);

    // The text at offset 0 up to its first zero byte, at most SharedBlockSize - 1 bytes;
    // whatever a file cut short lacks reads as zeros. False when there is no block or it
    // cannot be read.
    bool read_text(std::string* text) const;
    // Writes `text` and its terminator at offset 0. False, with nothing written, when there is
    // no block, or the text has a zero byte or more than SharedBlockSize - 1 bytes; false too
    // when the write fails.
    bool write_text(const std::string& text);

    bool valid() const { return descriptor_ >= 0; }
    const std::string& path() const { return path_; }

private:
    bool openFile(const std::string& path, std::string* error);

    int descriptor_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::string path_;
};
