#include "engine/config/checked_alloc.h"

#include <cstdio>
#include <cstdlib>

#include "engine/control/control_interface.h"
#include "output/output_mode.h"

namespace {

FatalStopHandler fatalStopHandler = nullptr;

[[noreturn]] void fatal_stop() {
    if (fatalStopHandler) fatalStopHandler();
    currentInterface->close();
    currentOutputMode->discard();
    currentOutputMode->close();
    std::fflush(nullptr);
    // _Exit: the player window's threads may still run; static destructors must not.
    std::_Exit(CheckedAllocExitCode);
}

}  // namespace

void set_fatal_stop_handler(FatalStopHandler handler) { fatalStopHandler = handler; }

void* checked_alloc(size_t size) { return checked_alloc_with_extra(size, 0); }

void* checked_alloc_with_extra(size_t size, size_t extra) {
    if (size > CheckedAllocLimit) {
        ENGINE_MESSAGE(EngineReport, 0,
                       "Strange, I feel like allocating %d bytes. This must be a bug.",
                       int(size > 0x7fffffff ? 0x7fffffff : size));
        fatal_stop();
    }
    if (void* memory = std::malloc(size + extra ? size + extra : 1)) return memory;
    ENGINE_MESSAGE(EngineReport, 0, "Sorry. Couldn't malloc %d bytes.", int(size));
    fatal_stop();
}
