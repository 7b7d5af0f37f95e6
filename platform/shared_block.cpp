#include "platform/shared_block.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/runtime_folder.h"

namespace {

std::string systemError(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string shared_block_path(const std::string& baseName) {
    std::string name;
    size_t start = baseName.find_first_not_of('\\');
    for (size_t i = start == std::string::npos ? baseName.size() : start; i < baseName.size(); ++i)
        name += baseName[i] == '\\' ? '.' : baseName[i];
    return runtime_folder_path() + "/" + name;
}

SharedBlock::~SharedBlock() { close(); }

bool SharedBlock::create(const std::string& path, std::string* error) {
    return openFile(path, true, error);
}

bool SharedBlock::open(const std::string& path, std::string* error) {
    return openFile(path, false, error);
}

bool SharedBlock::openFile(const std::string& path, bool create, std::string* error) {
    close();
    // Only a folder that admits nobody else makes the name this user's alone.
    if (!make_private_folder(folderOf(path), false, error)) return false;
    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
    int descriptor = ::open(path.c_str(), flags, 0600);
    if (descriptor < 0) {
        *error = systemError(path, create ? "cannot create the shared block" : "cannot open the shared block");
        return false;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        *error = systemError(path, "cannot examine the shared block");
        ::close(descriptor);
        return false;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        *error = path + ": the shared block belongs to another user or is open to others";
        ::close(descriptor);
        return false;
    }
    if (status.st_size < static_cast<off_t>(SharedBlockSize)) {
        // A new file grows to the block's size filled with zeros; another creator doing the
        // same at once changes nothing.
        if (!create || ftruncate(descriptor, SharedBlockSize) != 0) {
            *error = create ? systemError(path, "cannot set up the shared block")
                            : path + ": the shared block is too small";
            ::close(descriptor);
            return false;
        }
    }
    void* address = mmap(nullptr, SharedBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    ::close(descriptor);
    if (address == MAP_FAILED) {
        *error = systemError(path, "cannot map the shared block");
        return false;
    }
    data_ = static_cast<char*>(address);
    path_ = path;
    return true;
}

void SharedBlock::close() {
    if (data_) munmap(data_, SharedBlockSize);
    data_ = nullptr;
}
