/*
 * Holds the one lock that run_call takes around every entry point, and the failure text that fail
 * writes and vt_error_text returns.
 */
#include "library/call_guard.h"

#include <cstdarg>
#include <cstdio>

#include "library/open_songs.h"

namespace {

// Thread-local, so each thread reads the text of its own last failure.
thread_local char errorText[1024] = "";

}  // namespace

std::mutex& library_call_lock() {
    static std::mutex lock;
    return lock;
}

void begin_library_call() { library_engine().ui.forgetReports(); }

int32_t fail(int32_t status, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(errorText, sizeof errorText, format, arguments);
    va_end(arguments);
    return status;
}

int32_t fail_after_fatal_stop() {
    const char* report = library_engine().ui.lastReport();
    return fail(VT_ERROR_MEMORY, "%s", *report ? report : "Memory ran out.");
}

extern "C" VT_API const char* vt_error_text(void) { return errorText; }
