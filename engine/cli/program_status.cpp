#include "engine/cli/program_status.h"

#include <cstdio>
#include <string>

#include "platform/audio_device.h"

namespace {

constexpr int SongNotPlayedStatus = 3;
constexpr int OutputWriteFailedStatus = 4;
constexpr int OutputOpenFailedStatus = 2;

}  // namespace

int program_status(const EngineRun& run, int engineStatus) {
    if (engineStatus == OutputOpenFailedStatus && run.currentOutputMode == &run.dartMode) {
        std::string reason = audio_system_error();
        if (!reason.empty()) std::fprintf(stderr, "Audio system: %s\n", reason.c_str());
    }
    if (engineStatus == 0 && run.currentOutputMode->writeFailed) return OutputWriteFailedStatus;
    if (engineStatus == 0 && run.unplayedFiles > 0) return SongNotPlayedStatus;
    return engineStatus;
}
