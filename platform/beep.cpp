/*
 * Rings the terminal bell; frequency and duration are ignored.
 */
#include "platform/beep.h"

#include <unistd.h>

#include <cstdio>

void system_beep(int, int) {
    if (isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}
