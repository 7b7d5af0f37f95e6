/*
 * Shows each message that passes the verbosity in a message box, cut to 255 bytes, and nothing
 * once open() has set opened.
 */
#include "engine/control/dumb_interface.h"

#include <cstdio>

#include "platform/message_box.h"

void DumbInterface::report(int32_t messageClass, int32_t level, const char* format,
                           va_list arguments) {
    if ((messageClass == EngineReport || messageClass == SongText) && level > verbosity) return;
    if (opened == 1) return;
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    show_message_box(text, "KELVRANDEMION");
}
