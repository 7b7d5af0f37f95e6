// Starting a thread with a stack of a chosen size, and learning its kernel id (the id the
// priority layer needs) before the start returns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/thread_priority.h"

// Runs `function` on a new detached thread whose stack holds `stackBytes` bytes, raised to the
// system's smallest allowed stack when it is below that. Stores the new thread's id in *id
// (when id is not null) before returning. Returns 0, or -1 when the thread could not start.
int32_t start_thread(void (*function)(), size_t stackBytes, ThreadId* id);
