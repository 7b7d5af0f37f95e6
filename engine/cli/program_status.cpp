/*
 * Turns one engine run's status into the program's exit status, printing the audio system's reason
 * when the run.dartMode output failed to open.
 */
#include "engine/cli/program_status.h"

#include <cstdio>
#include <string>

#include "platform/audio_device.h"

namespace {

constexpr int SongNotPlayedStatus = 3;
constexpr int OutputWriteFailedStatus = 4;

}  // namespace

int program_status(const EngineRun& run, int engineStatus) {
    if (engineStatus == OutputOpenFailedStatus && run.currentOutputMode == &run.dartMode) {
        std::string reason = audio_system_error();
        if (!reason.empty()) std::fprintf(stderr, "Audio system: %s\n", reason.c_str());
    }
    const OutputMode& output = *run.currentOutputMode;
    // A zero status becomes 4 before 3 is considered, so a run with both a write failure and an
    // unplayed song returns 4. Nonzero statuses pass through unchanged.
    if (engineStatus == 0 && (output.writeFailed || output.outputCut))
        return OutputWriteFailedStatus;
    if (engineStatus == 0 && (run.unplayedFiles > 0 || run.currentInterface->partlyPlayedSongs > 0))
        return SongNotPlayedStatus;
    return engineStatus;
}
