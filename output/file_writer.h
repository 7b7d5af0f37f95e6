// Opening, writing and closing the output file of a file mode (RIFF WAVE or raw). The file is a
// POSIX descriptor kept in the mode's `handle`: -1 while closed, 1 for standard output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/output_mode.h"

// Opens mode.fileName for writing ("-" is standard output), creating it with permissions
// rw-r--r-- or truncating it, and clears `outputWriteFailed`. On failure reports
// "<file name>: <error text>" through the interface and returns -1; else 0.
int32_t open_output_file(OutputMode& mode);

// Writes all `count` bytes at the file's current position: goes on after a partial write,
// repeats after an interruption and waits (poll) while a non-blocking descriptor is full. Any
// other failure stops the write, is reported once per opening through the interface and sets
// `outputWriteFailed`. Returns the number of bytes written.
size_t write_output_bytes(OutputMode& mode, const void* bytes, size_t count);

// Writes `count` bytes at `offset` without moving to the end again (for header fields filled
// in at the end). Returns false when the descriptor cannot seek; a failed write after a
// successful seek is handled as by write_output_bytes.
bool write_output_bytes_at(OutputMode& mode, int64_t offset, const void* bytes, size_t count);

// Closes the file unless it is standard output, and sets `handle` to -1. Does nothing when the
// mode is closed already.
void close_output_file(OutputMode& mode);
