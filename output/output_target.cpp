#include "output/output_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// As many links as the kernel follows in one path.
constexpr int MostLinks = 40;

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The kernel's rule for shared folders: in a sticky folder that others may write, only what
// belongs to the process's user or to the folder's owner is followed or opened for writing.
bool placedByAnotherUser(const std::string& path, const struct stat& entry) {
    struct stat folder;
    if (::stat(folderOf(path).c_str(), &folder) != 0) return false;
    bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWOTH | S_IWGRP));
    return shared && entry.st_uid != geteuid() && entry.st_uid != folder.st_uid;
}

bool readLink(const std::string& path, std::string& contents) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (size_t(length) < buffer.size()) {
            contents.assign(buffer.data(), size_t(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int refuse(std::string& reason, const char* text) {
    reason = text;
    return -1;
}

int refuseWithError(std::string& reason, int error) {
    reason = std::strerror(error);
    return -1;
}

}  // namespace

int find_output_target(const std::string& name, OutputTarget& target, std::string& reason) {
    // What the name finally leads to decides the kind. Anything but a regular file (a FIFO, a
    // device, a folder) is opened by its name as it is; so is a link whose text names no file
    // (/proc/self/fd/1 for a pipe reads "pipe:[1234]"), which only the kernel can follow.
    struct stat led;
    bool leadsSomewhere = ::stat(name.c_str(), &led) == 0;
    if (!leadsSomewhere && errno != ENOENT) return refuseWithError(reason, errno);

    // The links on the way are followed one by one: each must pass the shared-folder rule,
    // and a new or replaced file goes beside the file itself, so that the links stay links.
    std::string path = name;
    for (int links = 0; links <= MostLinks; ++links) {
        struct stat entry;
        if (::lstat(path.c_str(), &entry) != 0) {
            if (errno != ENOENT) return refuseWithError(reason, errno);
            if (leadsSomewhere) break;  // a link the kernel resolves by itself
            target.kind = OutputTarget::NewFile;
            target.path = path;
            return 0;
        }
        if (S_ISLNK(entry.st_mode)) {
            if (placedByAnotherUser(path, entry))
                return refuse(reason,
                              "a symbolic link of another user in a shared folder; not followed");
            std::string contents;
            if (!readLink(path, contents)) return refuseWithError(reason, errno);
            path = contents[0] == '/' ? contents : folderOf(path) + "/" + contents;
            if (links == MostLinks) return refuseWithError(reason, ELOOP);
            continue;
        }
        if (placedByAnotherUser(path, entry))
            return refuse(reason, "a file of another user in a shared folder; not written");
        if (!S_ISREG(entry.st_mode)) break;
        // A magic link may lead elsewhere than its text says: only the file the name leads
        // to may be replaced.
        if (!leadsSomewhere || entry.st_dev != led.st_dev || entry.st_ino != led.st_ino) break;
        // The file is replaced by renaming, which its own permissions would not stop: a file
        // the user may not write stays as it is, as it would if it were written in place.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            return refuseWithError(reason, errno);
        target.kind = OutputTarget::ExistingFile;
        target.path = path;
        target.status = entry;
        return 0;
    }
    if (!leadsSomewhere) return refuseWithError(reason, ENOENT);
    target.kind = OutputTarget::InPlace;
    target.path = name;
    target.status = led;
    return 0;
}
