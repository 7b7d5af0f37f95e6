// The options of the engine's command line, one table entry each, in the order the help text
// lists them (with the headings between them). An entry gives the option's letter and long
// name, the name of its value, its line of help, when it acts and what it does, and what its
// value must be; adding an option is adding an entry.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/driver/engine_run.h"

// What one call of the engine's entry gathers from its options besides the run's settings.
struct CallOptions {
    int32_t rate = 44100;
    const char* outputName = nullptr;
    std::vector<const char*> configurationFiles;  // -c, in order
    bool showConfiguration = false;
};

struct EngineOption;

// One use of an option: the run it changes, what the call gathers, the option as it was
// written ("-s" or "--rate") and its value (null when it takes none).
struct OptionUse {
    const EngineOption& option;
    EngineRun& run;
    CallOptions& call;
    const char* spelled;
    const char* value;

    SynthSettings& settings() const { return run.synth.settings; }

    // Sets `target` to the value when it is a whole number within the option's range;
    // otherwise refuses it, leaving the target as it was, and gives -1.
    int number(int32_t& target) const;
    // Writes "<option>: '<value>' is not <what the option takes> (<accepted>)" on standard
    // error, with `accepted` or else the option's range; -1.
    int refuse(const char* accepted = nullptr) const;
};

// When an option acts: before the configuration is read (the interface and its verbosity,
// which the reading reports to, and the configuration files themselves), or after it (the
// settings, which so take precedence over what the configuration sets). The program's own
// options are not the engine's to act on.
enum class OptionStage { BeforeConfiguration, AfterConfiguration, Program };

// 0, or -1 after writing what was wrong.
using OptionHandler = int (*)(const OptionUse& use);

struct EngineOption {
    char letter;        // '\0': a long name only
    const char* name;   // long name without its "--"; null: a letter only
    const char* value;  // the value's name in the help ("FILE", "N"); null: takes none
    const char* help;   // one line (a heading when the entry has neither letter nor name)
    OptionStage stage = OptionStage::AfterConfiguration;
    OptionHandler handle = nullptr;
    // What the value is, for the messages about it ("a sampling rate"), its range when it is
    // a number (none when highest is not above lowest), and what follows the range in the
    // messages (" Hz, or kHz").
    const char* what = nullptr;
    int64_t lowest = 0;
    int64_t highest = 0;
    const char* unit = "";

    bool isHeading() const { return letter == '\0' && name == nullptr; }
    // "(1–512)", "(100–192000 Hz, or kHz)"; empty without a range.
    std::string range(bool withUnit) const;
};

std::span<const EngineOption> engine_options();

// The entry with this letter, or with this long name; null when there is none.
const EngineOption* option_with_letter(char letter);
const EngineOption* option_named(const std::string& name);
