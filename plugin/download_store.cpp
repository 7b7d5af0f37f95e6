#include "plugin/download_store.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/cache_folder.h"
#include "platform/runtime_folder.h"

std::string downloads_folder_path() { return cache_folder_path() + "/downloads"; }

namespace {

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
