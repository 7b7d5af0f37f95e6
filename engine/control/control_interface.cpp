#include "engine/control/control_interface.h"

#include <cstdarg>
#include <cstdio>

#include "output/output_mode.h"

std::atomic<int32_t> pendingCommand{CommandNone};

int32_t readPendingCommand(int32_t* value) {
    int32_t command = pendingCommand.exchange(CommandNone);
    switch (command) {
        case CommandSkipForward:
        case CommandSkipBackward:
            *value = 5 * currentOutputMode->rate;
            return command;
        case CommandStop:
        case CommandNext:
        case CommandPrevious:
        case CommandRestart:
        case CommandPreviousFile:
            return command;
        default:
            return CommandNone;
    }
}

void ignoreNoArguments() {}
void ignorePath(const char*) {}
void ignoreValue(int32_t) {}
void ignoreChannelValue(int32_t, int32_t) {}
