/*
 * Holds the engine's options as one table, in help order. Each entry has a letter, long name,
 * value name, help, stage and effect, plus a noun for messages and an optional range with a unit.
 * Headings are entries that carry only help text. An entry's effect receives an OptionUse, which
 * parses the value and checks it against the entry's range. It then stores the value in the run,
 * the call or the synth settings, or refuses it with one line on standard error and -1.
 */
#include "engine/driver/option_table.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/config/file_search.h"
#include "engine/config/synth_settings.h"
#include "engine/driver/engine_options.h"

namespace {

using Stage = OptionStage;
// Short names for the three stages used in the entries below.
constexpr Stage Before = OptionStage::BeforeConfiguration;
constexpr Stage After = OptionStage::AfterConfiguration;
constexpr Stage Program = OptionStage::Program;

int channelMask(const OptionUse& use, uint32_t& mask) {
    int64_t value;
    // The mask is left alone when the text is not a whole number; the refusal names the three
    // accepted forms, because these entries have no numeric range.
    if (!parse_whole_number(use.value, &value) || !change_channel_mask(&mask, value))
        return use.refuse("1 to 16 adds it, -1 to -16 removes it, 0 removes all");
    return 0;
}

int rate(const OptionUse& use) {
    int64_t hertz;
    // The hertz must lie in the entry's range, LowestRate to HighestRate; the rate is stored in
    // the call, not in the synth settings.
    if (!parse_rate(use.value, &hertz) || hertz < use.option.lowest || hertz > use.option.highest)
        return use.refuse();
    use.call.rate = int32_t(hertz);
    return 0;
}

int flacLevel(const OptionUse& use) {
    // On a bad value, number leaves level unchanged and returns -1, so no mode is touched; the
    // loop dereferences every entry of encodedFileModes, all of which the run's constructor fills.
    int32_t level = DefaultFlacLevel;
    if (use.number(level) != 0) return -1;
    // Every encoded mode takes it; only the FLAC one uses it.
    for (auto& mode : use.run.encodedFileModes) mode->flacLevel = level;
    return 0;
}

int verbosity(const OptionUse& use, int32_t change) {
    // Changes whichever interface is current when the option is applied, not one that a later -i
    // selects.
    use.run.currentInterface->verbosity += change;
    return 0;
}

void copyText(char* target, size_t size, const char* text) {
    // Copies at most size - 1 characters and always terminates, so a longer text is cut; size must
    // be at least 1.
    std::strncpy(target, text, size - 1);
    target[size - 1] = '\0';
}

// A default patch named on the command line is the user's file: a relative name is taken from
// the current folder, where the configuration's names never are (a name that is not there is
// looked for along the search path, as the configuration's "default" line is).
int defaultPatch(const OptionUse& use) {
    char (&target)[256] = use.settings().default_patch_file;
    // The name is stored as given first, so it stays as written when it is absolute, when it is
    // absent from the current folder, or when the current folder cannot be read.
    copyText(target, sizeof target, use.value);
    char here[FilePathSize];
    if (use.value[0] == '/' || access(use.value, F_OK) != 0 || !getcwd(here, sizeof here))
        return 0;
    std::string path = std::string(here) + "/" + use.value;
    // For "piano.pat" in /work, the setting becomes "/work/piano.pat"; a joined path of 256
    // characters or more would not fit with its terminator, and the name stays as given.
    if (path.size() < sizeof target) copyText(target, sizeof target, path.c_str());
    return 0;
}

// The options, in the order of the help text; an entry without letter and name is a heading.
// The lambdas are the options' effects.
const EngineOption Options[] = {
    {0, nullptr, nullptr, "Output:"},
    {'o', "output", "FILE",
     "write to FILE (\"-\": standard output) instead of the sound card; its ending chooses "
     "the kind (.wav, .flac, .ogg, .aiff, .au, .caf, .w64, .rf64; none: raw samples)",
     After, [](const OptionUse& u) { return u.call.outputName = u.value, 0; }, "a file name"},
    {'O', "output-mode", "MODE", "output mode and format letters (see below)", After,
     [](const OptionUse& u) { return select_output_mode(u.run, u.spelled, u.value); },
     "an output mode"},
    {0, "output-dir", "DIR",
     "write each song to DIR/<song name>.<ending of the mode> (wav by default)", Program,
     nullptr, "a folder"},
    {0, "jobs", "N", "with --output-dir, render N songs at a time (default: one per core)",
     Program, nullptr, "a number of songs at a time", 1, 1024},
    {'s', "rate", "RATE", "sampling rate in Hz, or kHz (44.1); 44100 by default", After, rate,
     "a sampling rate", LowestRate, HighestRate, " Hz, or kHz"},
    {0, "flac-level", "N",
     "FLAC compression: 0 is the fastest, 8 the smallest; 2 by default", After, flacLevel,
     "a FLAC compression level", 0, 8},
    {0, nullptr, nullptr, "Sound:"},
    {'p', "voices", "N", "notes that may sound at once", After,
     [](const OptionUse& u) { return u.number(u.settings().voices); }, "a number of voices", 1,
     MaxVoices},
    {'A', "volume", "N", "amplify by N percent, 70 by default (a limiter keeps it from clipping)", After,
     [](const OptionUse& u) { return u.number(u.settings().amplification); }, "a volume", 1, 800,
     " percent"},
    {'C', "control-ratio", "N", "output frames per envelope step (default: the rate / 2000)",
     After, [](const OptionUse& u) { return u.number(u.settings().control_ratio); },
     "a control ratio", 1, 255},
    {'f', "no-fast-decay", nullptr, "release notes slowly (each use switches fast decay over)",
     After, [](const OptionUse& u) { return u.settings().fast_decay = !u.settings().fast_decay, 0; }},
    {'F', "fast-panning", nullptr, "accepted; pan changes always move sounding notes", After,
     [](const OptionUse& u) { return u.settings().fast_panning = true, 0; }},
    {'E', "no-effects", nullptr, "turn the reverberation and the chorus off", After,
     [](const OptionUse& u) { return u.settings().effects = false, 0; }},
    {'R', "reverb", "N", "reverberation at N percent of its level, 100 by default", After,
     [](const OptionUse& u) { return u.number(u.settings().reverb_level); },
     "a reverberation level", 0, 400, " percent"},
    // Samples played below their own rate are always filtered as they load.
    {'a', nullptr, nullptr, nullptr, After,
     [](const OptionUse&) { return 0; }},
    {0, nullptr, nullptr, "Instruments:"},
    {'c', "config", "FILE",
     "read FILE instead of the configuration the search finds (see --show-config)", Before,
     [](const OptionUse& u) { return u.call.configurationFiles.push_back(u.value), 0; },
     "a configuration file"},
    {'L', "search-dir", "DIR", "look for patch files in DIR first", After,
     [](const OptionUse& u) {
         // The comma yields 0 whatever add does with the folder, which is added with the interface
         // current at that moment.
         return u.run.synth.configuration.searchPath.add(*u.run.currentInterface, u.value), 0;
     },
     "a folder"},
    {0, "show-config", nullptr,
     "tell which configuration file is read, where it was looked for, and the patch folders",
     Before, [](const OptionUse& u) { return u.call.showConfiguration = true, 0; }},
    {'P', "default-patch", "FILE", "play every program with the patch FILE", After, defaultPatch,
     "a patch file"},
    {'I', "default-program", "N", "program of channels that choose none (0 by default)", After,
     [](const OptionUse& u) { return u.number(u.settings().default_program); }, "a program", 0,
     127},
    {'D', "drum-channel", "N", "play drums on channel N (-N: no longer; 0: on none)", After,
     [](const OptionUse& u) { return channelMask(u, u.settings().drum_channels); },
     "a drum channel"},
    {'Q', "ignore-channel", "N", "leave channel N out (-N: play it again; 0: play all)", After,
     [](const OptionUse& u) { return channelMask(u, u.settings().quiet_channels); },
     "a channel to leave out"},
    {'U', "unload-instruments", nullptr, "free the instruments after each song", After,
     [](const OptionUse& u) { return u.settings().unload_instruments = true, 0; }},
    {0, nullptr, nullptr, "Messages:"},
    {'i', "interface", "MODE", "interface and its letters (see below)", Before,
     [](const OptionUse& u) { return select_interface(u.run, u.spelled, u.value); },
     "an interface"},
    {'q', "quiet", nullptr, "fewer messages (errors always show)", Before,
     [](const OptionUse& u) { return verbosity(u, -1); }},
    {'v', "verbose", nullptr, "more messages, such as what is loaded (cumulative)", Before,
     [](const OptionUse& u) { return verbosity(u, +1); }},
    {'h', "help", nullptr, "show this help and end", Program},
    {'V', "version", nullptr, "show the version and end", Program},
};

}  // namespace

std::string EngineOption::range(bool withUnit) const {
    // A range whose highest is not above its lowest prints nothing; flac-level gives "(0–8)", and
    // reverb with its unit gives "(0–400 percent)".
    if (highest <= lowest) return "";
    char text[96];
    std::snprintf(text, sizeof text, "(%lld–%lld%s)", static_cast<long long>(lowest),
                  static_cast<long long>(highest), withUnit ? unit : "");
    return text;
}

int OptionUse::number(int32_t& target) const {
    int64_t parsed;
    // The value must be a whole number inside the entry's inclusive range; otherwise target keeps
    // its value and the refusal is reported.
    if (!parse_whole_number(value, &parsed) || parsed < option.lowest || parsed > option.highest)
        return refuse();
    target = int32_t(parsed);
    return 0;
}

int OptionUse::refuse(const char* accepted) const {
    // With spelled "--flac-level" and value "9", this prints "--flac-level: '9' is not a FLAC
    // compression level (0–8)"; an accepted text replaces the range, and when there is neither, no
    // space follows the noun.
    std::string range = accepted ? std::string("(") + accepted + ")" : option.range(true);
    std::fprintf(stderr, "%s: '%s' is not %s%s%s\n", spelled, value, option.what,
                 range.empty() ? "" : " ", range.c_str());
    return -1;
}

// The span covers the whole table, including headings and the help-less -a entry, so callers must
// skip those as print_help does.
std::span<const EngineOption> engine_options() { return Options; }

const EngineOption* option_with_letter(char letter) {
    // Headings and options with only a long name have letter 0, so without this check a zero
    // letter would return the first heading.
    if (letter == '\0') return nullptr;
    for (const EngineOption& option : Options)
        if (option.letter == letter) return &option;
    return nullptr;
}

const EngineOption* option_named(const std::string& name) {
    // Entries without a long name, the headings and -a, are skipped; the first entry with an equal
    // name is returned.
    for (const EngineOption& option : Options)
        if (option.name && name == option.name) return &option;
    return nullptr;
}
