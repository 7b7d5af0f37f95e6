#include "platform/runtime_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/runtime_folder.h"

namespace {

// How often a waiter looks again; holders keep the lock for a few milliseconds normally.
constexpr auto retryPause = std::chrono::milliseconds(5);

}  // namespace

RuntimeLock::~RuntimeLock() { release(); }

bool RuntimeLock::acquire(const std::string& name, int timeoutMs, std::string* error) {
    release();
    std::string folder;
    if (!runtime_folder(&folder, error)) return false;
    std::string path = folder + "/" + name;
    // The private folder keeps other users from planting the file; a link is refused all
    // the same.
    int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *error = path + ": " + std::strerror(errno);
            close(descriptor);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            *error = "another program has held " + path + " for more than " +
                     std::to_string(timeoutMs / 1000) + " seconds";
            close(descriptor);
            return false;
        }
        std::this_thread::sleep_for(retryPause);
    }
    descriptor_ = descriptor;
    return true;
}

void RuntimeLock::release() {
    if (descriptor_ < 0) return;
    // Closing the only descriptor of the open file lets go of the lock.
    close(descriptor_);
    descriptor_ = -1;
}
