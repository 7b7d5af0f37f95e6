// Placeholder: the loader is being written.
#include "engine/patch_loader.h"

PatchInstrument* loadPatch(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return nullptr;
}
void releaseInstrument(PatchInstrument*) {}
