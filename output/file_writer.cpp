#include "output/file_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/control/play_time.h"
#include "output/output_target.h"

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
void reportWriteFailure(OutputMode& mode, int error) {
    if (!mode.writeFailed) {
        mode.report(0, "%s: %s", output_display_name(mode), std::strerror(error));
        mode.stopRun();
    }
    mode.writeFailed = true;
}

// Blocks until a non-blocking descriptor can take more bytes. A poll that fails for a reason
// other than a signal is left to the next write, which then reports the real error.
void waitUntilWritable(int fd) {
    pollfd request{fd, POLLOUT, 0};
    while (poll(&request, 1, -1) < 0 && errno == EINTR) {
    }
}

// Starts the blocks of a freshly opened file.
void startBlocks(FileOutputMode& mode) {
    mode.received = false;
    struct stat status;
    mode.gather = fstat(mode.handle, &status) == 0 && S_ISREG(status.st_mode);
    if (mode.gather && !mode.gatherBuffer) mode.gatherBuffer.reset(new uint8_t[OutputGatherBytes]);
    mode.gathered = 0;
    mode.sentBytes = 0;
}

}  // namespace

int32_t open_output_file(FileOutputMode& mode) {
    mode.writeFailed = false;
    mode.outputCut = false;
    if (output_is_standard_output(mode)) {
        mode.handle = StandardOutput;
        startBlocks(mode);
        return 0;
    }
    OutputTarget target;
    std::string refusal;
    if (find_output_target(mode.fileName, target, refusal) != 0) {
        mode.report(0, "%s: %s", mode.fileName.c_str(), refusal.c_str());
        return -1;
    }
    // The file standard output goes to was made (and emptied) by whoever started the program:
    // it is written as it is, like standard output itself.
    if (target.kind != OutputTarget::InPlace && names_standard_output(mode.fileName)) {
        target.kind = OutputTarget::InPlace;
        target.path = mode.fileName;
    }
    int fd = -1;
    bool inPlace = target.kind == OutputTarget::InPlace;
    if (!inPlace) {
        bool exists = target.kind == OutputTarget::ExistingFile;
        fd = mode.unfinished.create(target.path, 0644, exists ? &target.status : nullptr);
        // A file the user may write in a folder they may not: it can only be written where it
        // is, as it always was.
        inPlace = fd < 0 && errno == EACCES && exists;
    }
    if (inPlace) {
        // An existing file's path has its links followed already (output_target.h).
        int noFollow = target.kind == OutputTarget::ExistingFile ? O_NOFOLLOW : 0;
        do {
            fd = ::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | noFollow);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        mode.report(0, "%s: %s", mode.fileName.c_str(), std::strerror(errno));
        return -1;
    }
    mode.handle = offStandardStreams(fd);
    startBlocks(mode);
    return 0;
}

bool output_is_standard_output(const OutputMode& mode) { return mode.fileName == "-"; }

const char* output_display_name(const OutputMode& mode) {
    return output_is_standard_output(mode) ? "standard output" : mode.fileName.c_str();
}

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

void send_output_block(FileOutputMode& mode, const void* bytes, size_t count) {
    mode.received = true;
    if (mode.gather && count <= OutputGatherBytes) {
        if (mode.gathered + count > OutputGatherBytes) flush_output_blocks(mode);
        std::memcpy(mode.gatherBuffer.get() + mode.gathered, bytes, count);
        mode.gathered += count;
        mode.sentBytes += int64_t(count);
        return;
    }
    flush_output_blocks(mode);
    size_t written = write_output_bytes(mode, bytes, count);
    mode.sentBytes += int64_t(written);
}

size_t bytes_within_limit(FileOutputMode& mode, int64_t sentBytes, size_t count,
                          size_t frameBytes) {
    if (output_is_standard_output(mode)) return count;
    if (mode.outputCut) return 0;
    int64_t room = mode.sampleByteLimit - sentBytes;
    if (room >= int64_t(count)) return count;
    int64_t frames = room > 0 ? room / int64_t(frameBytes) : 0;
    int64_t framesHeld = mode.sampleByteLimit / int64_t(frameBytes);
    mode.report(0,
                "%s: a %s holds at most %s of sound at this rate and format; the rest is left "
                "out (RF64, Wave64, CAF and FLAC files hold more)",
                mode.fileName.c_str(), mode.description,
                play_time_text(framesHeld / (mode.rate > 0 ? mode.rate : 1)).c_str());
    mode.outputCut = true;
    mode.stopRun();
    return size_t(frames) * frameBytes;
}

void flush_output_blocks(FileOutputMode& mode) {
    if (mode.gathered == 0) return;
    size_t written = write_output_bytes(mode, mode.gatherBuffer.get(), mode.gathered);
    mode.sentBytes -= int64_t(mode.gathered - written);
    mode.gathered = 0;
}

int64_t output_block_bytes(const FileOutputMode& mode) { return mode.sentBytes; }

void close_output_file(FileOutputMode& mode) {
    if (mode.handle == -1) return;
    flush_output_blocks(mode);
    // Standard output belongs to the process; only the file this mode opened is closed.
    if (!output_is_standard_output(mode)) {
        // Linux releases the descriptor even when close reports EINTR, so it is never
        // repeated; an I/O error reported here means data already handed over was lost.
        if (::close(mode.handle) < 0 && errno != EINTR) reportWriteFailure(mode, errno);
    }
    mode.handle = -1;
    // What failed or never began leaves the target as it was.
    if (mode.writeFailed || !mode.received)
        mode.unfinished.abandon();
    else if (!mode.unfinished.finish())
        reportWriteFailure(mode, errno);
}
