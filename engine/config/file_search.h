// Every file the engine reads is opened through one routine that tries the name as given and
// then inside each directory of the search path, and records the path it opened as the
// current file name for messages.
#pragma once

#include <cstdint>
#include <cstdio>

// The path last tried by open_along_path (after a success: the path that was opened; after a
// failed search: empty), or "(stdin)". Messages about a file begin with "%s: " and this text.
constexpr int CurrentFileNameSize = 1024;
extern char current_filename[CurrentFileNameSize];

// Adds a copy of `directory` at the front of the search path: the directory added last is
// tried first. A directory that is already in the path moves to the front instead, so each
// directory appears once.
void add_search_directory(const char* directory);

// Which files an open takes: any that can be read, or only regular files, opened without
// waiting and judged on the opened file (a FIFO, device or socket is refused as "not a
// regular file").
enum class OpenedFiles { Any, RegularOnly };

// Opens `name` for binary reading, as given and then along the search path (unless it is
// absolute). noise 0: silent; 1: reports failures other than a missing file; 2: also reports
// that the file was not found. Returns null on failure.
FILE* open_along_path(const char* name, int noise, OpenedFiles accepted = OpenedFiles::Any);

// Reads and drops `count` bytes, in chunks of at most 1024; each short chunk is reported.
void skip_bytes(FILE* stream, uint32_t count);

// The part of `path` after its last "/" (all of it when it has none): a program's name, or a
// file's name without its folders.
const char* name_after_last_slash(const char* path);

// Closes a stream opened by open_along_path; returns fclose's result.
int close_opened_file(FILE* stream);

// Empties the search path and frees its entries (tests only; the engine never shrinks it).
void clear_search_path_for_tests();
