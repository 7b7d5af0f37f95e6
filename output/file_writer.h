// Opening, writing and closing the output file of a file mode (RIFF WAVE, raw, FLAC, Ogg
// Vorbis). The file is a POSIX descriptor kept in the mode's `handle`: -1 while closed, 1 for
// standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "output/output_mode.h"
#include "output/unfinished_file.h"

// Blocks for a regular file are gathered and written OutputGatherBytes at a time: written one
// by one, blocks of 16 KiB cost the kernel about twice what the same bytes cost in writes of
// 256 KiB.
constexpr size_t OutputGatherBytes = 256 * 1024;

// A mode that writes a file, with the blocks it has gathered for it.
class FileOutputMode : public OutputMode {
public:
    using OutputMode::OutputMode;

    // A regular file is written under a temporary name until it is closed (unfinished_file.h).
    UnfinishedFile unfinished;
    // A block has come since the open. A run that sent none (every song failed, or the first
    // was stopped at once) leaves no file and an existing one as it was.
    bool received = false;
    // The most sample bytes the mode's format can hold in a file (its size fields have 32
    // bits); what would pass it is left out (bytes_within_limit). Standard output, whose sizes
    // stay unknown, has no limit. Tests lower it to reach it.
    int64_t sampleByteLimit = INT64_MAX;
    bool gather = false;    // the open file is a regular file: blocks are gathered
    size_t gathered = 0;    // bytes waiting in `gatherBuffer`
    int64_t sentBytes = 0;  // block bytes in the file or gathered, since the open
    std::unique_ptr<uint8_t[]> gatherBuffer;  // OutputGatherBytes, made at the first open
};

// Opens mode.fileName for writing ("-" is standard output) and clears mode.writeFailed and
// mode.outputCut. A regular file (new, or one that exists, at the name or where the links at
// the name lead) is written under a temporary name beside it, made with permissions rw-r--r--
// or the existing file's, and takes its place at close_output_file; a FIFO or a device is
// opened and written directly. What another user placed at the name in a shared folder is
// refused (output_target.h). A file never takes descriptor 0, 1 or 2 while another is free. On
// failure reports "<file name>: <reason>" through the mode's interface and returns -1; else 0.
int32_t open_output_file(FileOutputMode& mode);

// Whether the mode writes to the process's standard output itself (its name is "-"), which is
// neither closed nor rewound.
bool output_is_standard_output(const OutputMode& mode);

// How messages name the output: its file name, or "standard output" for "-".
const char* output_display_name(const OutputMode& mode);

// Whether writing to `fileName` writes to where standard output goes: "-", or a name of the
// same file, pipe or device (the same device and inode), such as /dev/stdout.
bool names_standard_output(const std::string& fileName);

// Writes all `count` bytes at the file's current position: goes on after a partial write,
// repeats after an interruption and waits (poll) while a non-blocking descriptor is full. Any
// other failure stops the write, is reported once per opening through the mode's interface and
// sets mode.writeFailed, which also stops the run (output_mode.h, stop_run_for_output). Returns
// the number of bytes written.
size_t write_output_bytes(OutputMode& mode, const void* bytes, size_t count);

// Writes `count` bytes at `offset` without moving to the end again (for header fields filled
// in at the end). Returns false when the descriptor cannot seek; a failed write after a
// successful seek is handled as by write_output_bytes.
bool write_output_bytes_at(OutputMode& mode, int64_t offset, const void* bytes, size_t count);

// Sends one converted block of samples: gathered for a regular file, written at once to
// anything else (a pipe, a terminal, a device). Failures are handled as by
// write_output_bytes.
void send_output_block(FileOutputMode& mode, const void* bytes, size_t count);

// How many of `count` sample bytes (`frameBytes` to a frame) fit in the file after the
// `sentBytes` sent before them: all, or the whole frames that still fit sampleByteLimit. When
// they do not all fit, the cut is reported once with the length the format holds, outputCut is
// set and the run is asked to stop.
size_t bytes_within_limit(FileOutputMode& mode, int64_t sentBytes, size_t count,
                          size_t frameBytes);

// Writes the blocks gathered so far.
void flush_output_blocks(FileOutputMode& mode);

// Bytes of the blocks sent since the file was opened that are in the file or gathered for it;
// what a failed write lost is not counted.
int64_t output_block_bytes(const FileOutputMode& mode);

// Writes the gathered blocks, closes the file unless it is standard output, and sets `handle`
// to -1. A file written under a temporary name then takes the place of its target, unless a
// write failed or no block came: the temporary is then removed. Does nothing when the mode is
// closed already.
void close_output_file(FileOutputMode& mode);
