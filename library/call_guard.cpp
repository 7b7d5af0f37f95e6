#include "library/call_guard.h"

#include <cstdarg>
#include <cstdio>

namespace {

thread_local char errorText[1024] = "";

}  // namespace

int32_t fail(int32_t status, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(errorText, sizeof errorText, format, arguments);
    va_end(arguments);
    return status;
}

extern "C" VT_API const char* vt_error_text(void) { return errorText; }
