#include "output/unfinished_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The most of the target's name kept in the temporary's, so that the temporary's name (a dot,
// the name, a dot, eight digits and ".part") stays within the 255 bytes a folder entry may have.
constexpr size_t KeptNameBytes = 200;
constexpr int NameAttempts = 100;

// Signals are held while a temporary comes into being or is renamed, so that a handler never
// sees a record that names a file it did not create, or misses one that exists.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

uint32_t randomWord() {
    uint32_t word;
    if (getrandom(&word, sizeof word, GRND_NONBLOCK) == ssize_t(sizeof word)) return word;
    // Early in boot the pool may not be ready; the name only has to be unlikely, and O_EXCL
    // keeps it safe anyway.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(now.tv_nsec) ^ uint32_t(now.tv_sec) * 2654435761u ^ uint32_t(getpid());
}

// The folder part of `target` ("." when it has none, "/" for a file at the root).
std::string folderOf(const std::string& target) {
    size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return target.substr(0, slash);
}

}  // namespace

int UnfinishedFile::create(const std::string& target, mode_t mode, const struct stat* existing) {
    abandon();
    std::string folder = folderOf(target);
    size_t slash = target.rfind('/');
    std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() > KeptNameBytes) name.resize(KeptNameBytes);
    if (existing) mode = existing->st_mode & 0777;

    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        char path[PATH_MAX];
        int length = std::snprintf(path, sizeof path, "%s/.%s.%08x.part", folder.c_str(),
                                   name.c_str(), randomWord());
        if (length < 0 || size_t(length) >= sizeof path) {
            errno = ENAMETOOLONG;
            return -1;
        }
        SignalsHeld held;
        int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR) continue;
            return -1;
        }
        std::memcpy(path_, path, size_t(length) + 1);
        target_ = target;
        active_.store(true, std::memory_order_release);
        if (existing) {
            // Replacing a file keeps what its owner set on it. Only a privileged process can
            // give a file away; for others the failure changes nothing that matters.
            if (existing->st_uid != geteuid() || existing->st_gid != getegid())
                (void)fchown(fd, existing->st_uid, existing->st_gid);
            (void)fchmod(fd, mode);
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool UnfinishedFile::finish() {
    if (!active()) return true;
    int result;
    {
        SignalsHeld held;
        result = std::rename(path_, target_.c_str());
        if (result == 0) active_.store(false, std::memory_order_release);
    }
    if (result == 0) return true;
    int error = errno;
    abandon();
    errno = error;
    return false;
}

void UnfinishedFile::abandon() {
    if (!active()) return;
    SignalsHeld held;
    ::unlink(path_);
    active_.store(false, std::memory_order_release);
}

void UnfinishedFile::removeNow() const noexcept {
    if (active_.load(std::memory_order_acquire)) ::unlink(path_);
}
