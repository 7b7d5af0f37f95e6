// The dumb interface: shows messages in a message box captioned "KELVRANDEMION", but only until
// it is first opened; ignores every display hook; takes play commands from pendingCommand.
#include <cstdarg>
#include <cstdio>

#include "engine/control/control_interface.h"
#include "engine/playback/song_player.h"
#include "platform/message_box.h"

namespace {

int32_t dumbOpen(int32_t, int32_t) {
    dumbInterface.opened = 1;
    return 0;
}

int32_t dumbMessage(int32_t messageClass, int32_t level, const char* format, ...) {
    if ((messageClass == EngineReport || messageClass == SongText) &&
        level > dumbInterface.verbosity)
        return 0;
    if (dumbInterface.opened == 1) return 0;
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    show_message_box(text, "KELVRANDEMION");
    return 0;
}

}  // namespace

InterfaceMode dumbInterface = {
    "dumb interface", 'd', 1, 0, 0,
    dumbOpen,
    playFileList,
    ignoreNoArguments,  // close
    readPendingCommand,
    dumbMessage,
    ignoreNoArguments,  // refresh
    ignoreNoArguments,  // reset
    ignorePath,         // showFileName
    ignoreValue,        // showTotalTime
    ignoreValue,        // showCurrentTime
    ignoreValue,        // showNote
    ignoreValue,        // showMasterVolume
    ignoreChannelValue, // showProgram
    ignoreChannelValue, // showVolume
    ignoreChannelValue, // showExpression
    ignoreChannelValue, // showPanning
    ignoreChannelValue, // showSustain
    ignoreChannelValue, // showPitchBend
};
