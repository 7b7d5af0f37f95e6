/*
 * Gives the interface base its default behaviour. open only marks the interface as opened.
 * readCommand takes the pending command word and clears it. The printf-style entries pass their
 * argument lists to the virtual report hooks. fatalStop closes the interface, runs the callback,
 * flushes and ends the process.
 */
#include "engine/control/control_interface.h"

#include <cstdlib>

int32_t InterfaceMode::open(int32_t, int32_t) {
    opened = 1;
    return 0;
}

int32_t InterfaceMode::readCommand(int32_t rate, int32_t* value) {
    if (!commands) return CommandNone;
    // The exchange reads and clears in one step, so a command is taken once, and a command stored
    // at the same moment is not lost.
    int32_t command = commands->exchange(CommandNone);
    switch (command) {
        case CommandSkipForward:
        case CommandSkipBackward:
            *value = 5 * rate;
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

int32_t InterfaceMode::message(int32_t messageClass, int32_t level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    report(messageClass, level, format, arguments);
    va_end(arguments);
    return 0;
}

void InterfaceMode::complain(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    reportComplaint(format, arguments);
    va_end(arguments);
}

void InterfaceMode::reportComplaint(const char* format, va_list arguments) {
    std::vfprintf(stderr, format, arguments);
}

void InterfaceMode::fatalStop() {
    close();
    if (onFatalStop) onFatalStop();
    // _Exit flushes no stdio buffers, so every output stream is flushed here first.
    std::fflush(nullptr);
    std::_Exit(FatalStopExitCode);
}

void InterfaceMode::notice(const char* format, ...) {
    if (!notices) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(notices, format, arguments);
    va_end(arguments);
}
