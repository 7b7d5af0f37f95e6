/*
 * Picks the stream for notices: standard output until set_notices_to_standard_error(true) is
 * called, standard error after that, kept in one atomic flag.
 */
#include "engine/notice_stream.h"

#include <atomic>

namespace {
std::atomic<bool> noticesToStandardError{false};
}  // namespace

// The flag is read at each call, so a switch applies only to streams fetched after it.
FILE* notice_stream() { return noticesToStandardError.load() ? stderr : stdout; }

void set_notices_to_standard_error(bool toStandardError) {
    noticesToStandardError.store(toStandardError);
}
