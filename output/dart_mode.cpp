// Placeholder: the device mode is being written.
#include "engine/control_interface.h"
#include "output/output_mode.h"

namespace {
int32_t dartOpen() {
    ENGINE_MESSAGE(EngineReport, 0, "no audio device support in this build");
    return -1;
}
void nothing() {}
void writeNothing(int32_t*, int32_t) {}
}  // namespace

OutputMode dartMode = {44100, 6, -1, "OS/2 DART driver", 'd', "",
                       dartOpen, nothing, writeNothing, nothing, nothing};
