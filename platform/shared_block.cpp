/*
 * openFile opens or creates the file inside a private folder and refuses anything that is not this
 * user's private regular file. It grows the file to SharedBlockSize and records its path, device
 * and inode. restore compares that identity with whatever now sits at the path, and reopens when
 * they differ. read_text and write_text use positioned I/O at offset 0, so no file offset is
 * shared. create and open run the same code.
 */
#include "platform/shared_block.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/runtime_folder.h"

namespace {

std::string systemError(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

// "/run/u/k/B" gives "/run/u/k"; a file directly under the root, or a path without a slash, gives
// "/".
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string shared_block_path(const std::string& baseName) {
    std::string name;
    // Every leading backslash is skipped, not just the first; the backslashes after them become
    // dots.
    size_t start = baseName.find_first_not_of('\\');
    for (size_t i = start == std::string::npos ? baseName.size() : start; i < baseName.size(); ++i)
        name += baseName[i] == '\\' ? '.' : baseName[i];
    return runtime_folder_path() + "/" + name;
}

SharedBlock::~SharedBlock() { close(); }

bool SharedBlock::create(const std::string& path, std::string* error) { return openFile(path, error); }

bool SharedBlock::open(const std::string& path, std::string* error) { return openFile(path, error); }

bool SharedBlock::openFile(const std::string& path, std::string* error) {
    close();
    // Only a folder that admits nobody else makes the name this user's alone.
    if (!make_private_folder(folderOf(path), false, error)) return false;
    // Not blocking: a FIFO in the block's place must not hold the caller up before it is
    // refused below.
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (descriptor < 0) {
        *error = systemError(path, "cannot open the shared block");
        return false;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        *error = systemError(path, "cannot examine the shared block");
        ::close(descriptor);
        return false;
    }
    // The checks use fstat on the open descriptor, so the file checked is the one held; O_NOFOLLOW
    // has already refused a link in the final place.
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        *error = path + ": the shared block belongs to another user or is open to others";
        ::close(descriptor);
        return false;
    }
    // A new file grows to the block's size filled with zeros; another process doing the same
    // at once changes nothing.
    if (status.st_size < static_cast<off_t>(SharedBlockSize) && ftruncate(descriptor, SharedBlockSize) != 0) {
        *error = systemError(path, "cannot set up the shared block");
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    // Device and inode identify the file, so restore can tell it apart from a new file made under
    // the same path.
    device_ = status.st_dev;
    inode_ = status.st_ino;
    path_ = path;
    return true;
}

void SharedBlock::close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

bool SharedBlock::restore(std::string* error) {
    if (path_.empty()) {
        *error = "there is no shared block";
        return false;
    }
    struct stat atPath;
    struct stat held;
    bool same = descriptor_ >= 0 && lstat(path_.c_str(), &atPath) == 0 && fstat(descriptor_, &held) == 0 &&
                atPath.st_dev == device_ && atPath.st_ino == inode_;
    // The path is passed as a copy, so the argument does not alias the member that openFile
    // assigns.
    if (!same) return openFile(std::string(path_), error);
    if (held.st_size < static_cast<off_t>(SharedBlockSize) && ftruncate(descriptor_, SharedBlockSize) != 0) {
        *error = systemError(path_, "cannot restore the shared block");
        return false;
    }
    return true;
}

bool SharedBlock::read_text(std::string* text) const {
    if (descriptor_ < 0) return false;
    // At most 4095 bytes are read, and strnlen stops at the byte count. A 10-byte file holding
    // "abc" and a zero yields "abc"; text without a zero yields every byte that was read.
    char bytes[SharedBlockSize - 1];
    ssize_t got;
    do {
        got = pread(descriptor_, bytes, sizeof bytes, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    text->assign(bytes, strnlen(bytes, static_cast<size_t>(got)));
    return true;
}

bool SharedBlock::write_text(const std::string& text) {
    if (descriptor_ < 0 || text.size() > SharedBlockSize - 1 || text.find('\0') != std::string::npos)
        return false;
    // The terminator is written with the text, so a reader stops there and not on the remains of a
    // longer earlier text.
    std::string bytes = text + '\0';
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = pwrite(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}
