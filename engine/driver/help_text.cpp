#include "engine/driver/help_text.h"

#include <cstdio>


namespace {

constexpr const char* BannerLine =
    "Veltrona version " KELVRAN_VERSION " -- Experimental MIDI to WAVE converter\n";

constexpr const char* UsageLines[] = {
    "",
    "Usage:",
    "  %s [options] filename [...]",
    "",
    "  Use \"-\" as filename to read a MIDI file from stdin",
    "",
    "Options:",
    "  -o file Output to another file (Use \"-\" for stdout)",
    "  -O mode Select output mode and format (see below for list)",
    "  -s f    Set sampling frequency to f (Hz or kHz)",
    "  -f      Disable fast decay mode",
    "  -p n    Allow n-voice polyphony",
    "  -A n    Amplify volume by n percent (a limiter keeps it from clipping)",
    "  -C n    Set ratio of sampling and control frequencies",
    "",
    "  -L dir  Append dir to search path",
    "  -c file Read extra configuration file",
    "  -I n    Use program n as the default",
    "  -P file Use patch file for all programs",
    "  -D n    Play drums on channel n",
    "  -Q n    Ignore channel n",
    "  -F      Enable fast panning",
    "  -U      Unload instruments from memory between MIDI files",
    "  -E      Turn reverberation and chorus off (also --no-effects)",
    "  -R n    Set the reverberation to n percent of its level (also --reverb=n)",
    "",
    "  -i mode Select user interface (see below for list)",
    "  -h      Display this help message",
    "",
    "",
};

constexpr const char* FormatLines[] = {
    "   `8'    8-bit sample width",
    "   `1'    16-bit sample width",
    "   `U'    uLaw encoding",
    "   `l'    linear encoding",
    "   `M'    monophonic",
    "   `S'    stereo",
    "   `s'    signed output",
    "   `u'    unsigned output",
    "   `x'    byte-swapped output",
};

constexpr const char* InterfaceOptionLines[] = {
    "   `v'    more verbose (cumulative)",
    "   `q'    quieter (cumulative)",
    "   `t'    trace playing",
};

}  // namespace

void print_banner() {
    std::fputs(BannerLine, stdout);
    std::fputs("Copyright (C) 2026 the KELVRAN developers.\n"
               "This program is free software; you can redistribute it and/or modify it under\n"
               "the terms of the GNU General Public License as published by the Free Software\n"
               "Foundation; either version 2 of the License, or (at your option) any later\n"
               "version. It comes with ABSOLUTELY NO WARRANTY.\n",
               stdout);
}

void print_help(const EngineRun& run, const char* programName) {
    std::fputs(BannerLine, stdout);
    std::fputs("This is free software under the GNU General Public License, version 2 or later,"
               " and comes with ABSOLUTELY NO WARRANTY.\n",
               stdout);
    for (const char* line : UsageLines) {
        std::printf(line, programName);
        std::putchar('\n');
    }
    std::printf("Available output modes (-O option):\n\n");
    for (OutputMode* const* mode = run.outputModes; *mode; ++mode)
        std::printf("  -O%c     %s\n", (*mode)->letter, (*mode)->description);
    std::printf("\nOutput format options (append to -O? option):\n\n");
    for (const char* line : FormatLines) std::printf("%s\n", line);
    std::printf("\nAvailable interfaces (-i option):\n\n");
    for (InterfaceMode* const* ui = run.interfaces; *ui; ++ui)
        std::printf("  -i%c     %s\n", (*ui)->letter, (*ui)->name);
    std::printf("\nInterface options (append to -i? option):\n\n");
    for (const char* line : InterfaceOptionLines) std::printf("%s\n", line);
    std::putchar('\n');
}
