// How every entry point of the library runs its body: the engine's fatal stops and exhausted
// memory turned into VT_ERROR_MEMORY, nothing thrown out to the C caller, and the failure's text
// kept for the calling thread. The calls take no lock of their own here: each takes the locks of
// what it works on (handles.h).
#pragma once

#include <cstdint>
#include <new>

#include "library/library_interface.h"
#include "veltrona/veltrona.h"

// Sets the calling thread's error text (printf rules, cut to 1023 characters) and returns
// `status`.
__attribute__((format(printf, 2, 3))) int32_t fail(int32_t status, const char* format, ...);

template <class Body>
int32_t run_call(Body&& body) {
    try {
        return body();
    } catch (const EngineFatalStop& stop) {
        return fail(VT_ERROR_MEMORY, "%s", *stop.report ? stop.report : "Memory ran out.");
    } catch (const std::bad_alloc&) {
        return fail(VT_ERROR_MEMORY, "Memory ran out.");
    } catch (...) {
        return fail(VT_ERROR_INTERNAL, "An unexpected failure inside the engine.");
    }
}
