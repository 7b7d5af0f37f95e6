#include "engine/config/file_search.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/config/checked_alloc.h"

namespace {

// A missing file, as opposed to one that exists and cannot be read.
bool is_missing(int error) { return error == ENOENT || error == ENOTDIR; }

// fopen would hand out a stream for a directory; reading it fails later with a less helpful
// message, so a directory counts as a failed open here.
FILE* open_for_reading(const char* path) {
    FILE* stream = std::fopen(path, "rb");
    if (!stream) return nullptr;
    struct stat status;
    if (fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(stream);
        errno = EISDIR;
        return nullptr;
    }
    return stream;
}

FILE* try_path(InterfaceMode& ui, const char* path) {
    ui.message(EngineReport, 3, "Trying to open %s", path);
    return open_for_reading(path);
}

// Builds directory/name into `path`; false when it does not fit.
bool build_path(char* path, const char* directory, const char* name) {
    size_t directoryLength = std::strlen(directory);
    bool needsSeparator = directoryLength > 0 && directory[directoryLength - 1] != '/';
    size_t length = directoryLength + (needsSeparator ? 1 : 0) + std::strlen(name);
    if (length >= FilePathSize) return false;
    std::memcpy(path, directory, directoryLength);
    size_t at = directoryLength;
    if (needsSeparator) path[at++] = '/';
    std::strcpy(path + at, name);
    return true;
}

}  // namespace

void SearchPath::add(InterfaceMode& ui, const char* directory) {
    // A directory already in the path moves to the front instead of being added again: the
    // search finds exactly what it found with the copy (a later copy of a directory can only
    // fail the way the earlier one did), and the path no longer grows every time the engine
    // re-reads its configuration, or a configuration that sources itself re-reads its "dir"
    // lines.
    for (Directory** link = &first_; *link; link = &(*link)->next) {
        Directory* entry = *link;
        if (std::strcmp(entry->name, directory) != 0) continue;
        *link = entry->next;
        entry->next = first_;
        first_ = entry;
        return;
    }
    // The name first: a name beyond the allocation limit then leaves nothing allocated for a
    // caller that survives the fatal stop.
    size_t length = std::strlen(directory);
    auto* name = static_cast<char*>(checked_alloc(ui, length + 1));
    std::memcpy(name, directory, length + 1);
    auto* entry = static_cast<Directory*>(checked_alloc(ui, sizeof(Directory)));
    entry->name = name;
    entry->next = first_;
    first_ = entry;
}

void SearchPath::clear() {
    while (Directory* entry = first_) {
        first_ = entry->next;
        std::free(entry->name);
        std::free(entry);
    }
}

FILE* open_along_path(const SearchPath& path, InterfaceMode& ui, const char* name, int noise,
                      char* found) {
    if (!name || !*name) {
        ui.message(EngineReport, 0, "Attempted to open nameless file.");
        return nullptr;
    }
    std::strncpy(found, name, FilePathSize - 1);
    found[FilePathSize - 1] = '\0';
    if (FILE* stream = try_path(ui, found)) return stream;
    int lastError = errno;

    if (name[0] != '/') {
        for (const SearchPath::Directory* directory = path.first(); directory;
             directory = directory->next) {
            // A path too long for the name buffer cannot be reported either: pass it over.
            if (!build_path(found, directory->name, name)) continue;
            if (FILE* stream = try_path(ui, found)) return stream;
            lastError = errno;
            if (noise != 0 && !is_missing(lastError)) {
                ui.message(EngineReport, 0, "%s: %s", found, std::strerror(lastError));
                return nullptr;
            }
        }
    }

    found[0] = '\0';
    if (noise >= 2) ui.message(EngineReport, 0, "%s: %s", name, std::strerror(lastError));
    return nullptr;
}

void skip_bytes(InterfaceMode& ui, const char* fileName, FILE* stream, uint32_t count) {
    char scratch[1024];
    while (count > 0) {
        uint32_t chunk = count < sizeof scratch ? count : uint32_t(sizeof scratch);
        if (std::fread(scratch, 1, chunk, stream) < chunk) {
            const char* reason =
                std::ferror(stream) ? std::strerror(errno) : "unexpected end of file";
            ui.message(EngineReport, 0, "%s: skip: %s", fileName, reason);
        }
        count -= chunk;
    }
}

int close_opened_file(FILE* stream) { return std::fclose(stream); }
