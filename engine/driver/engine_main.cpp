#include "engine/driver/engine_main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/config/config_reader.h"
#include "engine/config/decimal_number.h"
#include "engine/config/file_search.h"
#include "engine/driver/engine_options.h"
#include "engine/driver/help_text.h"
#include "engine/driver/option_scanner.h"
#include "engine/instruments/instrument_loading.h"
#include "engine/playback/play_list.h"
#include "output/file_writer.h"
#include "platform/beep.h"

namespace {

constexpr const char* ConfigurationFile = "kelvran.cfg";

void copy_text(char* target, size_t size, const char* text) {
    std::strncpy(target, text, size - 1);
    target[size - 1] = '\0';
}

// What one call has seen; everything else lives in the run.
struct CallState {
    int32_t rate = 44100;
    const char* outputName = nullptr;
    bool configurationRead = false;
    bool searchDirectoryGiven = false;
    int errors = 0;
};

// Handles one option; returns false when the call must end at once (help printed).
bool apply_option(EngineRun& run, int letter, const char* argument, CallState& call) {
    SynthSettings& s = run.synth.settings;
    Configuration& configuration = run.synth.configuration;
    auto number = [&] { return parse_decimal(argument); };
    int failed = 0;
    switch (letter) {
        case 'A': failed = check_range(&s.amplification, number(), 1, 800, "Amplification"); break;
        case 'C': failed = check_range(&s.control_ratio, number(), 1, 255, "Control ratio"); break;
        case 'D': failed = change_channel_mask(&s.drum_channels, number(), "Drum channel"); break;
        case 'Q': failed = change_channel_mask(&s.quiet_channels, number(), "Quiet channel"); break;
        case 'I': failed = check_range(&s.default_program, number(), 0, 127, "Default program"); break;
        case 'p': failed = check_range(&s.voices, number(), 1, 48, "Polyphony"); break;
        case 's': {
            int64_t rate = number();
            if (rate < 100) rate *= 1000;  // kHz
            failed = check_range(&call.rate, rate, 100, 45000, "Resampling frequency");
            break;
        }
        case 'F': s.fast_panning = true; break;  // accepted; pans always move sounding notes
        case 'f': s.fast_decay = !s.fast_decay; break;
        case 'U': s.unload_instruments = true; break;
        case 'E': s.effects = false; break;
        case 'R':
            failed = check_range(&s.reverb_level, number(), 0, 400, "Reverberation level");
            break;
        case 'a': break;  // accepted; samples are always filtered where they need it
        case 'L':
            configuration.searchPath.add(*run.currentInterface, argument);
            call.searchDirectoryGiven = true;
            break;
        case 'P': copy_text(s.default_patch_file, sizeof s.default_patch_file, argument); break;
        case 'c':
            if (read_configuration(configuration, s, *run.currentInterface, argument) == 0)
                call.configurationRead = true;
            else
                failed = 1;
            break;
        case 'O': failed = select_output_mode(run, argument); break;
        case 'i': failed = select_interface(run, argument); break;
        case 'o': call.outputName = argument; break;
        case 'h':
            print_help(run, run.programName);
            return false;
        default:  // '?': the scanner has reported it
            failed = 1;
            break;
    }
    if (failed) ++call.errors;
    return true;
}

}  // namespace

int32_t engine_main(EngineRun& run, int32_t argc, char** argv) {
    copy_text(run.programName, sizeof run.programName, name_after_last_slash(argv[0]));
    if (argc == 1) {
        print_banner();
        return 0;
    }

    Synth& synth = run.synth;
    auto readConfiguration = [&](const char* name) {
        return read_configuration(synth.configuration, synth.settings, *run.currentInterface,
                                  name);
    };
    CallState call;
    if (readConfiguration(ConfigurationFile) == 0) call.configurationRead = true;

    OptionScanner scanner;
    for (int letter; (letter = scan_option(scanner, argc, argv, EngineOptionLetters)) != -1;)
        if (!apply_option(run, letter, scanner.argument, call)) return 0;

    // While the audio goes to standard output, the engine's own lines move to standard error.
    // That is decided by where the name leads, not by its spelling: /dev/stdout, or the file
    // standard output was sent to, is standard output as much as "-" is.
    InterfaceMode& ui = *run.currentInterface;
    OutputMode& output = *run.currentOutputMode;
    bool outputIsStdout = names_standard_output(call.outputName ? call.outputName : output.fileName);
    ui.notices = outputIsStdout && &output != &run.dartMode ? stderr : stdout;

    ui.notice("\n%d\n", call.configurationRead ? 1 : 0);

    if (!call.configurationRead) {
        // The -L directories are in the search path now: one more try.
        if (!call.searchDirectoryGiven || readConfiguration(ConfigurationFile) != 0) ++call.errors;
        system_beep(1000, 500);
    }

    int32_t fileCount = argc - scanner.index;
    if (call.errors != 0 || fileCount <= 0) {
        std::fprintf(stderr, "Try %s -h for help\n", run.programName);
        return 1;
    }
    char** fileNames = argv + scanner.index;

    output.rate = call.rate;
    if (call.outputName) output.fileName = call.outputName;
    bool inputIsStdin = false;
    for (int32_t i = 0; i < fileCount; ++i)
        if (std::strcmp(fileNames[i], "-") == 0) inputIsStdin = true;

    output.ui = &ui;
    ui.outputRate = output.rate;
    if (ui.open(inputIsStdin, outputIsStdout) != 0) {
        std::fprintf(stderr, "Couldn't open %s\n", ui.name);
        output.close();
        return 3;
    }
    if (output.open() < 0) {
        std::fprintf(stderr, "Couldn't open %s\n", output.description);
        ui.close();
        return 2;
    }

    if (synth.settings.control_ratio == 0)
        synth.settings.control_ratio = derived_control_ratio(output.rate);
    if (synth.settings.default_patch_file[0] != '\0')
        loadDefaultPatch(synth, ui, output.rate, synth.settings.default_patch_file);

    // A caller that appends names while the list plays may already have counted more files
    // than this call was given (an append between its call and this line): keep the larger.
    int32_t counted = run.playCount.load();
    while (counted < fileCount && !run.playCount.compare_exchange_weak(counted, fileCount)) {
    }
    PlayList list{synth, run.player, run.readerRegisters, output, ui, run.playCount};
    list.onlyRegularSongs = run.onlyRegularSongs;
    playFileList(list, fileNames);
    run.unplayedFiles = list.unplayedFiles;
    run.playCount = 0;  // no list runs any more

    output.close();
    ui.close();
    return 0;
}
