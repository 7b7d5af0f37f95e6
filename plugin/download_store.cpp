#include "plugin/download_store.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/runtime_folder.h"

std::string downloads_folder_path() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* entry = getpwuid(geteuid());
            home = entry ? entry->pw_dir : "/";
        }
        base = std::string(home) + "/.cache";
    }
    return base + "/kelvran/downloads";
}

bool download_name_from_url(const char* url, std::string* name) {
    if (!url) return false;
    const char* slash = std::strrchr(url, '/');
    std::string candidate = slash ? slash + 1 : url;
    if (candidate.empty() || candidate.size() > MaxDownloadNameLength) return false;
    // Hidden names are refused; that also keeps "." and ".." out and leaves the names that
    // begin with a dot to the temporary files.
    if (candidate[0] == '.') return false;
    for (unsigned char c : candidate)
        if (c < 0x20 || c == 0x7F) return false;
    *name = candidate;
    return true;
}

DownloadFile::~DownloadFile() { discard(); }

bool DownloadFile::open(const std::string& name, std::string* error) {
    discard();
    std::string folder = downloads_folder_path();
    if (!make_private_folder(folder, true, error)) return false;
    std::string pattern = folder + "/.partial-XXXXXX";
    int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        *error = folder + ": " + std::strerror(errno);
        return false;
    }
    descriptor_ = descriptor;
    spoilt_ = false;
    folder_ = folder;
    name_ = name;
    temporaryPath_ = pattern;
    return true;
}

bool DownloadFile::write(const void* bytes, size_t length) {
    if (descriptor_ < 0 || spoilt_) return false;
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t written = ::write(descriptor_, next, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            spoilt_ = true;
            return false;
        }
        next += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool DownloadFile::finish() {
    if (descriptor_ < 0) return false;
    bool stored = !spoilt_ && close(descriptor_) == 0;
    if (spoilt_) close(descriptor_);
    descriptor_ = -1;
    // rename() puts the new file in place of the old one in one step: nothing of an earlier
    // file of that name remains, and a reader of the old file keeps what it had.
    if (stored) stored = rename(temporaryPath_.c_str(), (folder_ + "/" + name_).c_str()) == 0;
    if (!stored) unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    return stored;
}

void DownloadFile::discard() {
    if (descriptor_ < 0) return;
    close(descriptor_);
    descriptor_ = -1;
    unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
}

void DownloadFile::remove_stored() {
    if (!name_.empty()) unlink((folder_ + "/" + name_).c_str());
}
