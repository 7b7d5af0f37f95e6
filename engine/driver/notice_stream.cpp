#include "engine/driver/notice_stream.h"

#include <sys/types.h>

#include <atomic>

namespace {
std::atomic<bool> noticesToStandardError{false};
std::atomic<FILE*> discardingStream{nullptr};

ssize_t dropBytes(void*, const char*, size_t size) { return ssize_t(size); }

// A stream that takes every byte and keeps none, without a file behind it. Made once, on
// first use, and kept for the life of the process.
FILE* openDiscardingStream() {
    cookie_io_functions_t functions{};
    functions.write = dropBytes;
    return fopencookie(nullptr, "w", functions);
}
}  // namespace

FILE* notice_stream() {
    if (FILE* discarding = discardingStream.load()) return discarding;
    return noticesToStandardError.load() ? stderr : stdout;
}

void set_notices_discarded(bool discarded) {
    static FILE* const stream = openDiscardingStream();
    // Should the stream not be made, the lines go where they would have gone.
    discardingStream.store(discarded ? stream : nullptr);
}

void set_notices_to_standard_error(bool toStandardError) {
    noticesToStandardError.store(toStandardError);
}
