/*
 * Writes the engine's version line, the short usage note shown when no song is given, and the full
 * help. The help walks the option table in order, printing each heading and each option that has
 * help text through optionColumn and printOption. It then lists the run's own output modes and
 * interfaces from their null-ended tables, followed by the fixed lines for format letters,
 * interface letters and the configuration. Only the usage note goes to standard error.
 */
#include "engine/driver/help_text.h"

#include <cstdio>
#include <string>

#include "engine/driver/option_table.h"

namespace {

constexpr const char* BannerLine =
    "Veltrona version " KELVRAN_VERSION " -- Experimental MIDI to WAVE converter\n";

constexpr const char* UsageLine = "Usage: %s [OPTION]... SONG...\n";

constexpr const char* Introduction[] = {
    "Plays MIDI files with the instruments of GF1 patches on the sound card, or",
    "renders them to a file (-o) or to a file each in a folder (--output-dir).",
    "Options may stand before, between or after the songs; \"--\" ends them.",
    "A song \"-\" is read from standard input.",
};

// The help of an option starts in this column and its lines end before the last one.
constexpr size_t HelpColumn = 30;
constexpr size_t LineWidth = 80;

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

constexpr const char* ConfigurationLines[] = {
    "The instruments are named by a configuration file: the -c FILEs, or else the",
    "first that exists of $VELTRONA_CONFIG, $XDG_CONFIG_HOME/kelvran/kelvran.cfg",
    "(~/.config/kelvran/kelvran.cfg), the system's kelvran/kelvran.cfg (in /etc",
    "for a program installed under /usr) and the default set installed with the",
    "program; never one in the current folder. --show-config tells which is read.",
};

// "  -s, --rate=RATE", "      --jobs=N", "  -a"
std::string optionColumn(const EngineOption& option) {
    std::string text = "  ";
    // An option with only a long name gets two spaces in place of the letter, so its name lines up
    // with the names that follow "-x, ".
    text += option.letter ? std::string("-") + option.letter : "  ";
    if (option.name) text += std::string(option.letter ? ", " : "  ") + "--" + option.name;
    // The value follows a long name with '=' and a bare letter with a space, as in "  -x FILE".
    if (option.value) text += std::string(option.name ? "=" : " ") + option.value;
    return text;
}

// The option column, then its help and range, wrapped at word boundaries below LineWidth.
void printOption(const EngineOption& option) {
    std::string line = optionColumn(option);
    std::string help = option.help;
    // The range appears here without its unit; refusal messages show it with the unit.
    std::string range = option.range(false);
    if (!range.empty()) help += " " + range;
    // An option column that would leave fewer than two spaces before column 30 is printed on a
    // line of its own, and its help starts on the next line.
    if (line.size() + 2 > HelpColumn) {
        std::printf("%s\n", line.c_str());
        line.clear();
    }
    line.resize(HelpColumn, ' ');
    size_t at = 0;
    while (at < help.size()) {
        // 49 characters of help fit after the 30-column indent, so a printed line is at most 79
        // characters wide.
        size_t room = LineWidth - 1 - HelpColumn;
        size_t end = help.size();
        if (end - at > room) {
            // The break falls at the last space at or before at + room; if there is no such space
            // past at, a word longer than room is cut after room characters.
            end = help.rfind(' ', at + room);
            if (end == std::string::npos || end <= at) end = at + room;
        }
        std::printf("%s%s\n", line.c_str(), help.substr(at, end - at).c_str());
        // Continuation lines carry only the indent, and the spaces at the break are skipped so
        // that they do not start the next line.
        line.assign(HelpColumn, ' ');
        at = end;
        while (at < help.size() && help[at] == ' ') ++at;
    }
}

}  // namespace

void print_version(const char* programName) { std::printf("%s %s\n", programName, KELVRAN_VERSION); }

void print_usage(const char* programName) {
    std::fprintf(stderr, "No song given: name one or more MIDI files.\n");
    std::fprintf(stderr, UsageLine, programName);
    std::fprintf(stderr, "Try '%s --help' for the options.\n", programName);
}

void print_help(const EngineRun& run, const char* programName) {
    std::fputs(BannerLine, stdout);
    std::fputs("This is free software under the GNU General Public License, version 2 or\n"
               "later, and comes with ABSOLUTELY NO WARRANTY.\n\n",
               stdout);
    std::printf(UsageLine, programName);
    for (const char* line : Introduction) std::printf("%s\n", line);
    for (const EngineOption& option : engine_options()) {
        if (option.isHeading())
            std::printf("\n%s\n", option.help);
        else if (option.help)  // an option kept only for old command lines has none
            printOption(option);
    }

    // These letters come from the same run tables that -O and -i search, so the help lists exactly
    // what this run accepts.
    std::printf("\nOutput modes (-O, --output-mode):\n");
    for (OutputMode* const* mode = run.outputModes; *mode; ++mode)
        std::printf("  -O%c     %s\n", (*mode)->letter, (*mode)->description);
    std::printf("\nFormat letters (after the mode's letter, as in -Ow8M):\n");
    for (const char* line : FormatLines) std::printf("%s\n", line);
    std::printf("\nInterfaces (-i, --interface):\n");
    for (InterfaceMode* const* ui = run.interfaces; *ui; ++ui)
        std::printf("  -i%c     %s\n", (*ui)->letter, (*ui)->name);
    std::printf("\nInterface letters (after the interface's letter, as in -icv):\n");
    for (const char* line : InterfaceOptionLines) std::printf("%s\n", line);
    std::printf("\n");
    for (const char* line : ConfigurationLines) std::printf("%s\n", line);
}
