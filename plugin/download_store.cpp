#include "plugin/download_store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/cache_folder.h"
#include "platform/runtime_folder.h"

std::string downloads_folder_path() { return cache_folder_path() + "/downloads"; }

const char* const MaxDownloadSizeText = "16 MiB";
static_assert(MaxDownloadBytes == 16 << 20, "the text above names the size");

namespace {

constexpr const char* temporaryPrefix = ".partial-";

// Makes a temporary file in `folder` and locks it for the download's life. Another program's
// clean-up may remove the file between its making and its lock (it then looks abandoned): the
// file is made again until the name still leads to the locked file.
int makeLockedTemporary(const std::string& folder, std::string* path, std::string* error) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern = folder + "/" + temporaryPrefix + "XXXXXX";
        int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor < 0) {
            *error = folder + ": " + std::strerror(errno);
            return -1;
        }
        struct stat held;
        struct stat named;
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0 && fstat(descriptor, &held) == 0 &&
            lstat(pattern.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            *path = pattern;
            return descriptor;
        }
        close(descriptor);
    }
    *error = folder + ": another program keeps removing the download's temporary file";
    return -1;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" and two hexadecimal digits become that byte; any other "%" stays as it is.
std::string percentDecoded(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// C0 controls, DEL, and the C1 controls U+0080 to U+009F as UTF-8 writes them (0xC2 0x80 to
// 0xC2 0x9F).
bool hasControlCharacter(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
            return true;
    }
    return false;
}

}  // namespace

bool download_name_from_url(const char* url, std::string* name) {
    if (!url) return false;
    const char* slash = std::strrchr(url, '/');
    std::string candidate = percentDecoded(slash ? slash + 1 : url);
    if (candidate.empty() || candidate.size() > MaxDownloadNameLength) return false;
    // Hidden names are refused; that also keeps "." and ".." out and leaves the names that
    // begin with a dot to the temporary files. A decoded "/" would lead out of the folder.
    if (candidate[0] == '.' || candidate.find('/') != std::string::npos) return false;
    if (hasControlCharacter(candidate)) return false;
    *name = candidate;
    return true;
}

DownloadFile::~DownloadFile() { discard(); }

void remove_abandoned_downloads() {
    std::string folder = downloads_folder_path();
    struct stat status;
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & 077) != 0)
        return;
    DIR* directory = opendir(folder.c_str());
    if (!directory) return;
    while (dirent* entry = readdir(directory)) {
        if (std::strncmp(entry->d_name, temporaryPrefix, std::strlen(temporaryPrefix)) != 0) continue;
        std::string path = folder + "/" + entry->d_name;
        int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) continue;
        // A running download holds the lock; a free lock is a download that nobody finishes.
        if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(descriptor);
    }
    closedir(directory);
}

bool DownloadFile::open(const std::string& name, std::string* error) {
    discard();
    std::string folder = downloads_folder_path();
    if (!make_private_folder(folder, true, error)) return false;
    std::string path;
    int descriptor = makeLockedTemporary(folder, &path, error);
    if (descriptor < 0) return false;
    descriptor_ = descriptor;
    spoilt_ = false;
    tooLarge_ = false;
    written_ = 0;
    folder_ = folder;
    name_ = name;
    temporaryPath_ = path;
    return true;
}

bool DownloadFile::write(const void* bytes, size_t length) {
    if (descriptor_ < 0 || spoilt_) return false;
    if (length > MaxDownloadBytes - written_) {
        spoilt_ = true;
        tooLarge_ = true;
        return false;
    }
    written_ += length;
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
    // The copy keeps the file locked until it has its name, so that no clean-up takes it for
    // an abandoned one in between.
    int lock = dup(descriptor_);
    bool stored = !spoilt_ && close(descriptor_) == 0;
    if (spoilt_) close(descriptor_);
    descriptor_ = -1;
    // rename() puts the new file in place of the old one in one step: nothing of an earlier
    // file of that name remains, and a reader of the old file keeps what it had.
    if (stored) stored = rename(temporaryPath_.c_str(), (folder_ + "/" + name_).c_str()) == 0;
    if (!stored) unlink(temporaryPath_.c_str());
    if (lock >= 0) close(lock);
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
