#include "output/file_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/control_interface.h"

namespace {

constexpr int StandardOutput = 1;

bool isStandardOutput(const OutputMode& mode) { return mode.fileName == "-"; }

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

}  // namespace

int32_t open_output_file(OutputMode& mode) {
    outputWriteFailed = false;
    if (isStandardOutput(mode)) {
        mode.handle = StandardOutput;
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
    mode.handle = fd;
    return 0;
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

void close_output_file(OutputMode& mode) {
    if (mode.handle == -1) return;
    // Standard output belongs to the process; only the file this mode opened is closed.
    if (mode.handle != StandardOutput) {
        // Linux releases the descriptor even when close reports EINTR, so it is never
        // repeated; an I/O error reported here means data already handed over was lost.
        if (::close(mode.handle) < 0 && errno != EINTR) reportWriteFailure(mode, errno);
    }
    mode.handle = -1;
}
