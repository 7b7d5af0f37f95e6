// Memory for engine data. Never returns null: a request above 2 MiB or a failed allocation is
// reported through the interface of the run that asked and ends that run with the interface's
// fatal stop (for the programs: exit code 10, after closing the interface and discarding and
// closing the output; the library leaves the call instead).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/control/control_interface.h"

// The largest request the engine makes on purpose; anything above it is treated as a bug.
constexpr uint32_t CheckedAllocLimit = 0x200000;

// Allocates with malloc: release with free().
void* checked_alloc(InterfaceMode& ui, size_t size);

// The same check on `size`, but allocates `extra` bytes more (guard room that the limit does
// not count).
void* checked_alloc_with_extra(InterfaceMode& ui, size_t size, size_t extra);

// Exit status of the fatal stop.
constexpr int CheckedAllocExitCode = FatalStopExitCode;
