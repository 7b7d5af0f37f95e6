#include "engine/config/file_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/config/checked_alloc.h"
#include "engine/control/control_interface.h"

char current_filename[CurrentFileNameSize];

namespace {

struct SearchDirectory {
    char* name;
    SearchDirectory* next;
};

SearchDirectory* searchPath = nullptr;

// The reason of a failed open when the file is there but not a regular file (no system error
// says so).
constexpr int NotRegularFile = -1;

const char* reason_text(int error) {
    return error == NotRegularFile ? "not a regular file" : std::strerror(error);
}

// A missing file, as opposed to one that exists and cannot be read.
bool is_missing(int error) { return error == ENOENT || error == ENOTDIR; }

// Opened without waiting (a FIFO without a writer would hold the open for good) and judged on
// the opened descriptor, not on the name, which another user may swap meanwhile in a shared
// folder.
FILE* open_regular_file(const char* path) {
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    int error = 0;
    if (fstat(descriptor, &status) != 0) error = errno;
    else if (S_ISDIR(status.st_mode)) error = EISDIR;
    else if (!S_ISREG(status.st_mode)) error = NotRegularFile;
    if (error != 0) {
        close(descriptor);
        errno = error;
        return nullptr;
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    FILE* stream = fdopen(descriptor, "rb");
    if (!stream) close(descriptor);
    return stream;
}

// fopen would hand out a stream for a directory; reading it fails later with a less helpful
// message, so a directory counts as a failed open here.
FILE* open_for_reading(const char* path, OpenedFiles accepted) {
    if (accepted == OpenedFiles::RegularOnly) return open_regular_file(path);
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

FILE* try_path(const char* path, OpenedFiles accepted) {
    ENGINE_MESSAGE(EngineReport, 3, "Trying to open %s", path);
    return open_for_reading(path, accepted);
}

// Builds directory/name into current_filename; false when it does not fit.
bool build_path(const char* directory, const char* name) {
    size_t directoryLength = std::strlen(directory);
    bool needsSeparator = directoryLength > 0 && directory[directoryLength - 1] != '/';
    size_t length = directoryLength + (needsSeparator ? 1 : 0) + std::strlen(name);
    if (length >= CurrentFileNameSize) return false;
    std::memcpy(current_filename, directory, directoryLength);
    size_t at = directoryLength;
    if (needsSeparator) current_filename[at++] = '/';
    std::strcpy(current_filename + at, name);
    return true;
}

}  // namespace

void add_search_directory(const char* directory) {
    // A directory already in the path moves to the front instead of being added again: the
    // search finds exactly what it found with the copy (a later copy of a directory can only
    // fail the way the earlier one did), and the path no longer grows every time the engine
    // re-reads its configuration, or a configuration that sources itself re-reads its "dir"
    // lines.
    for (SearchDirectory** link = &searchPath; *link; link = &(*link)->next) {
        SearchDirectory* entry = *link;
        if (std::strcmp(entry->name, directory) != 0) continue;
        *link = entry->next;
        entry->next = searchPath;
        searchPath = entry;
        return;
    }
    // The name first: a name beyond the allocation limit then leaves nothing allocated for a
    // caller that survives the fatal stop.
    size_t length = std::strlen(directory);
    auto* name = static_cast<char*>(checked_alloc(length + 1));
    std::memcpy(name, directory, length + 1);
    auto* entry = static_cast<SearchDirectory*>(checked_alloc(sizeof(SearchDirectory)));
    entry->name = name;
    entry->next = searchPath;
    searchPath = entry;
}

FILE* open_along_path(const char* name, int noise, OpenedFiles accepted) {
    if (!name || !*name) {
        ENGINE_MESSAGE(EngineReport, 0, "Attempted to open nameless file.");
        return nullptr;
    }
    std::strncpy(current_filename, name, CurrentFileNameSize - 1);
    current_filename[CurrentFileNameSize - 1] = '\0';
    if (FILE* stream = try_path(current_filename, accepted)) return stream;
    int lastError = errno;

    if (name[0] != '/') {
        for (SearchDirectory* directory = searchPath; directory; directory = directory->next) {
            // A path too long for the name buffer cannot be reported either: pass it over.
            if (!build_path(directory->name, name)) continue;
            if (FILE* stream = try_path(current_filename, accepted)) return stream;
            lastError = errno;
            if (noise != 0 && !is_missing(lastError)) {
                ENGINE_MESSAGE(EngineReport, 0, "%s: %s", current_filename, reason_text(lastError));
                return nullptr;
            }
        }
    }

    current_filename[0] = '\0';
    if (noise >= 2) ENGINE_MESSAGE(EngineReport, 0, "%s: %s", name, reason_text(lastError));
    return nullptr;
}

void skip_bytes(FILE* stream, uint32_t count) {
    char scratch[1024];
    while (count > 0) {
        uint32_t chunk = count < sizeof scratch ? count : uint32_t(sizeof scratch);
        if (std::fread(scratch, 1, chunk, stream) < chunk) {
            const char* reason =
                std::ferror(stream) ? std::strerror(errno) : "unexpected end of file";
            ENGINE_MESSAGE(EngineReport, 0, "%s: skip: %s", current_filename, reason);
        }
        count -= chunk;
    }
}

int close_opened_file(FILE* stream) { return std::fclose(stream); }

void clear_search_path_for_tests() {
    while (SearchDirectory* entry = searchPath) {
        searchPath = entry->next;
        std::free(entry->name);
        std::free(entry);
    }
}

const char* name_after_last_slash(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
