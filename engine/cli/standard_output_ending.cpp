#include "engine/cli/standard_output_ending.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

int lastCharacter = -1;  // -1 until something is written

// Writes everything it is given to descriptor 1, as the C stream would have done.
ssize_t writeStandardOutput(void*, const char* bytes, size_t count) {
    size_t written = 0;
    while (written < count) {
        ssize_t result = ::write(STDOUT_FILENO, bytes + written, count - written);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) break;
        written += size_t(result);
    }
    if (written > 0) lastCharacter = static_cast<unsigned char>(bytes[written - 1]);
    return written == count ? ssize_t(count) : -1;
}

}  // namespace

void watch_standard_output_ending() {
    cookie_io_functions_t functions{nullptr, writeStandardOutput, nullptr, nullptr};
    FILE* watched = fopencookie(nullptr, "w", functions);
    if (!watched) return;  // the plain stream stays; only the line end is lost
    // A terminal sees each line as it is finished, as with the plain stream.
    std::setvbuf(watched, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    std::fflush(stdout);
    stdout = watched;
}

void end_standard_output_line() {
    std::fflush(stdout);
    if (lastCharacter != -1 && lastCharacter != '\n') {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}
