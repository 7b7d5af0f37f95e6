#include "engine/driver/engine_run.h"

EngineRun::EngineRun()
    : interfaces{&dumbInterface, &consoleInterface, nullptr},
      currentInterface(&dumbInterface),
      outputModes{&dartMode, &waveFileMode, &rawFileMode},
      currentOutputMode(&dartMode) {
    for (int i = 0; i < EncodedFormatCount; ++i) {
        encodedFileModes[i] = std::make_unique<EncodedFileMode>(EncodedFormats[i]);
        outputModes[3 + i] = encodedFileModes[i].get();
    }
    outputModes[3 + EncodedFormatCount] = nullptr;
    for (InterfaceMode** ui = interfaces; *ui; ++ui) useInterface(**ui);
    currentInterface = &dumbInterface;
}

void EngineRun::useInterface(InterfaceMode& ui) {
    ui.commands = &pendingCommand;
    // A fatal stop discards and closes whatever output the run writes to; a file it was
    // writing is left out, as after a failed write.
    ui.onFatalStop = [this] {
        currentOutputMode->writeFailed = true;
        currentOutputMode->discard();
        currentOutputMode->close();
    };
    currentInterface = &ui;
}

void EngineRun::removeUnfinishedOutput() const noexcept {
    waveFileMode.unfinished.removeNow();
    rawFileMode.unfinished.removeNow();
    for (const auto& mode : encodedFileModes)
        if (mode) mode->unfinished.removeNow();
}
