#include "output/file_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/control/control_interface.h"

namespace {

constexpr int StandardOutput = 1;
constexpr int FirstOwnDescriptor = 3;

// A file that opens on descriptor 0, 1 or 2 means the process started with that standard
// stream closed. It is moved above them: whatever is written to the standard streams later
// (the engine's lines, a library's) must not land in the audio, and the file must not be taken
// for standard output. Where no other descriptor is free it stays where it is.
int offStandardStreams(int fd) {
    if (fd >= FirstOwnDescriptor) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, FirstOwnDescriptor);
    if (moved < 0) return fd;
    ::close(fd);
    return moved;
}

// A lost block is reported once per opening: a full disk fails every block after the first,
// and one line says all there is to say. The flag stays set for the command line's exit status.
void reportWriteFailure(const OutputMode& mode, int error) {
    if (!outputWriteFailed)
        ENGINE_MESSAGE(EngineReport, 0, "%s: %s", mode.fileName.c_str(), std::strerror(error));
    outputWriteFailed = true;
}

// Blocks until a non-blocking descriptor can take more bytes. A poll that fails for a reason
// other than a signal is left to the next write, which then reports the real error.
void waitUntilWritable(int fd) {
    pollfd request{fd, POLLOUT, 0};
    while (poll(&request, 1, -1) < 0 && errno == EINTR) {
    }
}

// The blocks of the open file mode. The engine has one output open at a time; should another
// file mode open meanwhile, the first one's gathered blocks are written before the second
// one takes over, and its later blocks are written as they come.
struct BlockOutput {
    OutputMode* mode = nullptr;  // the mode whose blocks these are
    bool gather = false;         // its file is a regular file: blocks are gathered
    size_t gathered = 0;         // bytes waiting in `buffer`
    int64_t sent = 0;            // block bytes in the file or gathered, since the open
    uint8_t buffer[OutputGatherBytes];
};

BlockOutput blocks;

// Starts the blocks of a freshly opened file.
void startBlocks(OutputMode& mode) {
    struct stat status;
    blocks.mode = &mode;
    blocks.gather = fstat(mode.handle, &status) == 0 && S_ISREG(status.st_mode);
    blocks.gathered = 0;
    blocks.sent = 0;
}

}  // namespace

int32_t open_output_file(OutputMode& mode) {
    if (blocks.mode) flush_output_blocks(*blocks.mode);
    blocks.mode = nullptr;
    outputWriteFailed = false;
    if (output_is_standard_output(mode)) {
        mode.handle = StandardOutput;
        startBlocks(mode);
        return 0;
    }
    int fd;
    do {
        fd = ::open(mode.fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ENGINE_MESSAGE(EngineReport, 0, "%s: %s", mode.fileName.c_str(), std::strerror(errno));
        return -1;
    }
    mode.handle = offStandardStreams(fd);
    startBlocks(mode);
    return 0;
}

bool output_is_standard_output(const OutputMode& mode) { return mode.fileName == "-"; }

bool names_standard_output(const std::string& fileName) {
    if (fileName == "-") return true;
    struct stat named, standardOutput;
    return ::stat(fileName.c_str(), &named) == 0 && ::fstat(StandardOutput, &standardOutput) == 0 &&
           named.st_dev == standardOutput.st_dev && named.st_ino == standardOutput.st_ino;
}

size_t write_output_bytes(OutputMode& mode, const void* bytes, size_t count) {
    const auto* next = static_cast<const uint8_t*>(bytes);
    size_t written = 0;
    while (written < count) {
        ssize_t result = ::write(mode.handle, next + written, count - written);
        if (result > 0) {
            written += size_t(result);
        } else if (result < 0 && errno == EINTR) {
            continue;
        } else if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitUntilWritable(mode.handle);
        } else {
            // A write of zero bytes makes no progress and would loop for ever; count it as a
            // full device, which is what it means for the files this writes.
            reportWriteFailure(mode, result < 0 ? errno : ENOSPC);
            break;
        }
    }
    return written;
}

bool write_output_bytes_at(OutputMode& mode, int64_t offset, const void* bytes, size_t count) {
    if (::lseek(mode.handle, off_t(offset), SEEK_SET) < 0) return false;
    write_output_bytes(mode, bytes, count);
    return true;
}

void send_output_block(OutputMode& mode, const void* bytes, size_t count) {
    bool mine = blocks.mode == &mode;
    if (mine && blocks.gather && count <= sizeof blocks.buffer) {
        if (blocks.gathered + count > sizeof blocks.buffer) flush_output_blocks(mode);
        std::memcpy(blocks.buffer + blocks.gathered, bytes, count);
        blocks.gathered += count;
        blocks.sent += int64_t(count);
        return;
    }
    if (mine) flush_output_blocks(mode);
    size_t written = write_output_bytes(mode, bytes, count);
    if (mine) blocks.sent += int64_t(written);
}

void flush_output_blocks(OutputMode& mode) {
    if (blocks.mode != &mode || blocks.gathered == 0) return;
    size_t written = write_output_bytes(mode, blocks.buffer, blocks.gathered);
    blocks.sent -= int64_t(blocks.gathered - written);
    blocks.gathered = 0;
}

int64_t output_block_bytes(const OutputMode& mode) {
    return blocks.mode == &mode ? blocks.sent : 0;
}

void close_output_file(OutputMode& mode) {
    if (mode.handle == -1) return;
    flush_output_blocks(mode);
    if (blocks.mode == &mode) blocks.mode = nullptr;
    // Standard output belongs to the process; only the file this mode opened is closed.
    if (!output_is_standard_output(mode)) {
        // Linux releases the descriptor even when close reports EINTR, so it is never
        // repeated; an I/O error reported here means data already handed over was lost.
        if (::close(mode.handle) < 0 && errno != EINTR) reportWriteFailure(mode, errno);
    }
    mode.handle = -1;
}
