// A named block of shared memory of 4096 bytes, private to one user: the player creates it at
// start-up, another process of the same user opens it by name for one exchange.
//
// The block's name is derived from a base name, the user and the runtime folder, so that each
// user (and each session with a runtime folder of its own) has a block of its own. The object
// has mode 0600; opening refuses an object that another user owns or that others may read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

constexpr size_t SharedBlockSize = 4096;

// "/" + the base name without its leading backslash, backslashes turned into dots, then the
// user id and a hash of the runtime folder's path: "\SHAREMEM\KELVRANFILE" gives
// "/SHAREMEM.KELVRANFILE.<uid>.<8 hex digits>".
std::string shared_block_name(const std::string& baseName);

class SharedBlock {
public:
    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // Creates the block, cleared, or takes the existing block of this user (then its content
    // stays). False with a sentence in `error` when neither works.
    bool create(const std::string& name, std::string* error);
    // Opens an existing block for reading and writing.
    bool open(const std::string& name, std::string* error);
    // Unmaps the block; the name stays.
    void close();
    // Removes the name when this object created the block (a block taken over stays), and only
    // in the creating process: a child made by fork() leaves it to its parent.
    void remove_created_name();

    bool valid() const { return data_ != nullptr; }
    char* data() const { return data_; }
    const std::string& name() const { return name_; }

private:
    bool mapDescriptor(int descriptor, std::string* error);

    char* data_ = nullptr;
    std::string name_;
    bool created_ = false;
    pid_t creator_ = 0;
};
