/*
 * Both allocators share one path: a size over CheckedAllocLimit or a failed malloc is reported
 * through the interface and ends in ui.fatalStop().
 */
#include "engine/config/checked_alloc.h"

#include <cstdlib>

void* checked_alloc(InterfaceMode& ui, size_t size) {
    return checked_alloc_with_extra(ui, size, 0);
}

void* checked_alloc_with_extra(InterfaceMode& ui, size_t size, size_t extra) {
    if (size > CheckedAllocLimit) {
        ui.message(EngineReport, 0, "Strange, I feel like allocating %d bytes. This must be a bug.",
                   int(size > 0x7fffffff ? 0x7fffffff : size));
        ui.fatalStop();
    }
    // A zero total asks for one byte, so a successful call never returns a null pointer.
    if (void* memory = std::malloc(size + extra ? size + extra : 1)) return memory;
    ui.message(EngineReport, 0, "Sorry. Couldn't malloc %d bytes.", int(size));
    ui.fatalStop();
}
