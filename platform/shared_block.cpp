#include "platform/shared_block.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/runtime_folder.h"

namespace {

uint32_t fnv1a(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

std::string systemError(const std::string& name, const char* what) {
    return name + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

std::string shared_block_name(const std::string& baseName) {
    std::string name = "/";
    size_t start = baseName.find_first_not_of('\\');
    for (size_t i = start == std::string::npos ? baseName.size() : start; i < baseName.size(); ++i)
        name += baseName[i] == '\\' ? '.' : baseName[i];
    char scope[48];
    std::snprintf(scope, sizeof scope, ".%u.%08x", static_cast<unsigned>(geteuid()),
                  fnv1a(runtime_folder_path()));
    return name + scope;
}

SharedBlock::~SharedBlock() { close(); }

bool SharedBlock::create(const std::string& name, std::string* error) {
    close();
    int descriptor = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        // The mode given above passes through the umask; the block must be writable by its
        // owner's other processes and by nobody else.
        if (fchmod(descriptor, 0600) != 0 || ftruncate(descriptor, SharedBlockSize) != 0) {
            *error = systemError(name, "cannot set up the shared block");
            ::close(descriptor);
            shm_unlink(name.c_str());
            return false;
        }
        created_ = true;
        creator_ = getpid();
    } else if (errno == EEXIST) {
        if (!open(name, error)) return false;
        return true;
    } else {
        *error = systemError(name, "cannot create the shared block");
        return false;
    }
    name_ = name;
    if (!mapDescriptor(descriptor, error)) {
        shm_unlink(name.c_str());
        created_ = false;
        return false;
    }
    return true;
}

bool SharedBlock::open(const std::string& name, std::string* error) {
    close();
    int descriptor = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (descriptor < 0) {
        *error = systemError(name, "cannot open the shared block");
        return false;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        *error = systemError(name, "cannot examine the shared block");
        ::close(descriptor);
        return false;
    }
    if (status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        *error = name + ": the shared block belongs to another user or is open to others";
        ::close(descriptor);
        return false;
    }
    if (status.st_size < static_cast<off_t>(SharedBlockSize)) {
        *error = name + ": the shared block is too small";
        ::close(descriptor);
        return false;
    }
    name_ = name;
    return mapDescriptor(descriptor, error);
}

bool SharedBlock::mapDescriptor(int descriptor, std::string* error) {
    void* address = mmap(nullptr, SharedBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    ::close(descriptor);
    if (address == MAP_FAILED) {
        *error = systemError(name_, "cannot map the shared block");
        return false;
    }
    data_ = static_cast<char*>(address);
    return true;
}

void SharedBlock::close() {
    if (data_) munmap(data_, SharedBlockSize);
    data_ = nullptr;
}

void SharedBlock::remove_created_name() {
    if (created_ && creator_ == getpid() && !name_.empty()) shm_unlink(name_.c_str());
    created_ = false;
}
