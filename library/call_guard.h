// How every entry point of the library runs its body: one call at a time in the process (the
// library has one engine, library_engine()), the engine's fatal stops and exhausted memory
// turned into VT_ERROR_MEMORY, and nothing thrown out to the C caller.
#pragma once

#include <cstdint>
#include <mutex>
#include <new>

#include "library/library_interface.h"
#include "veltrona/veltrona.h"

std::mutex& library_call_lock();

// Sets the calling thread's error text (printf rules, cut to 1023 characters) and returns
// `status`.
__attribute__((format(printf, 2, 3))) int32_t fail(int32_t status, const char* format, ...);

// The failure of a call that the engine stopped: its own report when it made one.
int32_t fail_after_fatal_stop();

// Forgets the reports of the calls before.
void begin_library_call();

template <class Body>
int32_t run_call(Body&& body) {
    std::lock_guard<std::mutex> hold(library_call_lock());
    begin_library_call();
    try {
        return body();
    } catch (const EngineFatalStop&) {
        return fail_after_fatal_stop();
    } catch (const std::bad_alloc&) {
        return fail(VT_ERROR_MEMORY, "Memory ran out.");
    } catch (...) {
        return fail(VT_ERROR_INTERNAL, "An unexpected failure inside the engine.");
    }
}
