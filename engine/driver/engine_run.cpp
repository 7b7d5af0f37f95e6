#include "engine/driver/engine_run.h"

EngineRun::EngineRun()
    : interfaces{&dumbInterface, &consoleInterface, nullptr},
      currentInterface(&dumbInterface),
      outputModes{&dartMode, &waveFileMode, &rawFileMode, &flacFileMode, &oggVorbisFileMode,
                  nullptr},
      currentOutputMode(&dartMode) {
    for (InterfaceMode** ui = interfaces; *ui; ++ui) useInterface(**ui);
    currentInterface = &dumbInterface;
}

void EngineRun::useInterface(InterfaceMode& ui) {
    ui.commands = &pendingCommand;
    // A fatal stop discards and closes whatever output the run writes to.
    ui.onFatalStop = [this] {
        currentOutputMode->discard();
        currentOutputMode->close();
    };
    currentInterface = &ui;
}
