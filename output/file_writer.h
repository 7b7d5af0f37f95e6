// Opening, writing and closing the output file of a file mode (RIFF WAVE or raw). The file is a
// POSIX descriptor kept in the mode's `handle`: -1 while closed, 1 for standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output/output_mode.h"

// Opens mode.fileName for writing ("-" is standard output), creating it with permissions
// rw-r--r-- or truncating it, and clears `outputWriteFailed`. A file never takes descriptor 0,
// 1 or 2 while another is free. On failure reports "<file name>: <error text>" through the
// interface and returns -1; else 0.
int32_t open_output_file(OutputMode& mode);

// Whether the mode writes to the process's standard output itself (its name is "-"), which is
// neither closed nor rewound.
bool output_is_standard_output(const OutputMode& mode);

// Whether writing to `fileName` writes to where standard output goes: "-", or a name of the
// same file, pipe or device (the same device and inode), such as /dev/stdout.
bool names_standard_output(const std::string& fileName);

// Writes all `count` bytes at the file's current position: goes on after a partial write,
// repeats after an interruption and waits (poll) while a non-blocking descriptor is full. Any
// other failure stops the write, is reported once per opening through the interface and sets
// `outputWriteFailed`. Returns the number of bytes written.
size_t write_output_bytes(OutputMode& mode, const void* bytes, size_t count);

// Writes `count` bytes at `offset` without moving to the end again (for header fields filled
// in at the end). Returns false when the descriptor cannot seek; a failed write after a
// successful seek is handled as by write_output_bytes.
bool write_output_bytes_at(OutputMode& mode, int64_t offset, const void* bytes, size_t count);

// Sends one converted block of samples. Blocks for a regular file are gathered and written
// OutputGatherBytes at a time: written one by one, blocks of 16 KiB cost the kernel about
// twice what the same bytes cost in writes of 256 KiB. Anything else (a pipe, a terminal, a
// device) gets each block at once, as it comes. Failures are handled as by
// write_output_bytes.
void send_output_block(OutputMode& mode, const void* bytes, size_t count);
constexpr size_t OutputGatherBytes = 256 * 1024;

// Writes the blocks gathered so far.
void flush_output_blocks(OutputMode& mode);

// Bytes of the blocks sent since the file was opened that are in the file or gathered for it;
// what a failed write lost is not counted.
int64_t output_block_bytes(const OutputMode& mode);

// Writes the gathered blocks, closes the file unless it is standard output, and sets `handle`
// to -1. Does nothing when the mode is closed already.
void close_output_file(OutputMode& mode);
