// A regular output file is written under a temporary name in the folder of its target and
// renamed onto the target only when it is complete: until then an existing file keeps its
// bytes, and a failed or interrupted run leaves nothing behind. The record is removable from a
// signal handler (removeNow), so that a program ended by a signal removes its temporary too.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <climits>
#include <string>

class UnfinishedFile {
public:
    UnfinishedFile() = default;
    ~UnfinishedFile() { abandon(); }
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

    // Creates a new, empty temporary for `target` in the target's folder, open for writing,
    // with permissions `mode` (less the umask). When `existing` is given (the target's status),
    // the temporary takes the target's permissions and, where the process may give them, its
    // owner and group. Returns the descriptor, or -1 with errno set.
    int create(const std::string& target, mode_t mode, const struct stat* existing);

    // Renames the temporary onto the target. false (errno set) when that fails; the temporary
    // is then removed. The descriptor must be closed already.
    bool finish();

    // Removes the temporary, if there is one.
    void abandon();

    // Removes the temporary without taking the record's lock or allocating: safe in a signal
    // handler, and harmless when the temporary has been renamed already.
    void removeNow() const noexcept;

    bool active() const { return active_.load(std::memory_order_acquire); }

private:
    std::string target_;
    char path_[PATH_MAX] = "";
    // Set while path_ names a temporary of this record; read by signal handlers.
    std::atomic<bool> active_{false};
};
