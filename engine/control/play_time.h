// A length of sound as messages give it: "m:ss", or "h:mm:ss" from an hour on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string play_time_text(int64_t seconds) {
    char text[32];
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%d:%02d", int(seconds / 60), int(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02d:%02d", (long long)(seconds / 3600),
                      int(seconds / 60 % 60), int(seconds % 60));
    return text;
}
