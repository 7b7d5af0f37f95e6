// Every file the engine reads is opened through one routine that tries the name as given and
// then inside each directory of a search path, and hands back the path it opened for the
// messages about the file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/control/control_interface.h"
#include "engine/control/path_name.h"

// Room for a path that open_along_path tried or opened; messages about a file begin with
// "%s: " and that path.
constexpr int FilePathSize = 1024;

// Which files an open takes: any that can be read, or only regular files, opened without
// waiting and judged on the opened file (a FIFO, device or socket is refused as "not a
// regular file").
enum class OpenedFiles { Any, RegularOnly };

// The directories a synth looks in, the one added last first. Owns copies of their names.
class SearchPath {
public:
    SearchPath() = default;
    ~SearchPath() { clear(); }
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;

    // Adds a copy of `directory` at the front: the directory added last is tried first. A
    // directory that is already in the path moves to the front instead, so each directory
    // appears once. The copy is a checked allocation of `ui`'s run.
    void add(InterfaceMode& ui, const char* directory);
    // Empties the path and frees its entries.
    void clear();

    struct Directory {
        char* name;
        Directory* next;
    };
    const Directory* first() const { return first_; }

private:
    Directory* first_ = nullptr;
};

// Opens `name` for binary reading, as given and then along `path` (unless it is absolute),
// reporting each attempt and the failures to `ui`. noise 0: silent; 1: reports failures other
// than a missing file; 2: also reports that the file was not found. Returns null on failure.
// `found` (FilePathSize bytes) receives the path last tried: after a success the path
// that was opened, after a failed search an empty text.
FILE* open_along_path(const SearchPath& path, InterfaceMode& ui, const char* name, int noise,
                      char* found, OpenedFiles accepted = OpenedFiles::Any);

// Reads and drops `count` bytes of the file `fileName`, in chunks of at most 1024; each short
// chunk is reported.
void skip_bytes(InterfaceMode& ui, const char* fileName, FILE* stream, uint32_t count);

// Closes a stream opened by open_along_path; returns fclose's result.
int close_opened_file(FILE* stream);
