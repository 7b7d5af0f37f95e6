// Memory for engine data. Never returns null: a request above 2 MiB or a failed allocation is
// reported and ends the process with exit code 10, after closing the interface and
// discarding and closing the output.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest request the engine makes on purpose; anything above it is treated as a bug.
constexpr uint32_t CheckedAllocLimit = 0x200000;

// Allocates with malloc: release with free().
void* checked_alloc(size_t size);

// The same check on `size`, but allocates `extra` bytes more (guard room that the limit does
// not count).
void* checked_alloc_with_extra(size_t size, size_t extra);

// Exit status of the fatal stop.
constexpr int CheckedAllocExitCode = 10;

// A program that embeds the engine and must outlive a fatal stop (the library) installs a
// handler that leaves by unwinding to its own entry point; the handler must not return. With
// none installed, the stop closes the interface and the output and ends the process.
using FatalStopHandler = void (*)();
void set_fatal_stop_handler(FatalStopHandler handler);
