#include "engine/driver/engine_main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/driver/command_line.h"
#include "engine/driver/configuration_choice.h"
#include "engine/driver/help_text.h"
#include "engine/driver/option_table.h"
#include "engine/driver/output_is_input.h"
#include "engine/instruments/instrument_loading.h"
#include "engine/playback/play_list.h"
#include "output/file_writer.h"

namespace {

void copy_text(char* target, size_t size, const char* text) {
    std::strncpy(target, text, size - 1);
    target[size - 1] = '\0';
}

// Applies the options of one stage, in their order; the number that failed.
int apply_options(EngineRun& run, const ParsedCommandLine& line, OptionStage stage,
                  CallOptions& call) {
    int errors = 0;
    for (const ParsedOption& parsed : line.options) {
        if (parsed.option->stage != stage || !parsed.option->handle) continue;
        OptionUse use{*parsed.option, run, call, parsed.spelled.c_str(), parsed.value};
        if (parsed.option->handle(use) != 0) ++errors;
    }
    return errors;
}

bool asks_for(const ParsedCommandLine& line, const char* name) {
    for (const ParsedOption& parsed : line.options)
        if (parsed.option->name && std::strcmp(parsed.option->name, name) == 0) return true;
    return false;
}

int32_t command_line_error(const EngineRun& run) {
    std::fprintf(stderr, "Try '%s --help' for the options.\n", run.programName);
    return 1;
}

// What a call does before it plays: reads the command line, answers help and version, applies
// the options and reads the configuration. -1 when the call may go on to play the songs
// (argv[line.firstSong..argc-1]); otherwise the status to end with.
constexpr int32_t GoOn = -1;
int32_t prepare_call(EngineRun& run, int32_t argc, char** argv, ParsedCommandLine& line,
                     CallOptions& call) {
    copy_text(run.programName, sizeof run.programName, name_after_last_slash(argv[0]));

    line = parse_command_line(argc, argv);
    if (asks_for(line, "help")) {
        print_help(run, run.programName);
        return 0;
    }
    if (asks_for(line, "version")) {
        print_version(run.programName);
        return 0;
    }
    for (const std::string& error : line.errors) std::fprintf(stderr, "%s\n", error.c_str());
    int optionErrors = int(line.errors.size());
    optionErrors += apply_options(run, line, OptionStage::BeforeConfiguration, call);
    if (optionErrors != 0) return command_line_error(run);

    if (argc - line.firstSong <= 0 && !call.showConfiguration) {
        print_usage(run.programName);
        return 1;
    }

    ConfigurationChoice configuration = read_chosen_configuration(run, call.configurationFiles);
    optionErrors += apply_options(run, line, OptionStage::AfterConfiguration, call);
    if (optionErrors != 0) return command_line_error(run);
    if (call.showConfiguration) {
        print_configuration_report(run, configuration);
        return configuration.read ? 0 : 1;
    }
    return configuration.read ? GoOn : 1;
}

}  // namespace

int32_t engine_check(EngineRun& run, int32_t argc, char** argv) {
    ParsedCommandLine line;
    CallOptions call;
    int32_t status = prepare_call(run, argc, argv, line, call);
    return status == GoOn ? 0 : status;
}

int32_t engine_main(EngineRun& run, int32_t argc, char** argv) {
    ParsedCommandLine line;
    CallOptions call;
    if (int32_t status = prepare_call(run, argc, argv, line, call); status != GoOn) return status;
    Synth& synth = run.synth;
    int32_t fileCount = argc - line.firstSong;
    char** fileNames = argv + line.firstSong;

    InterfaceMode& ui = *run.currentInterface;
    OutputMode& output = *run.currentOutputMode;
    bool outputIsStdout = names_standard_output(call.outputName ? call.outputName : output.fileName);
    output.rate = call.rate;
    if (call.outputName) output.fileName = call.outputName;
    bool inputIsStdin = false;
    for (int32_t i = 0; i < fileCount; ++i)
        if (std::strcmp(fileNames[i], "-") == 0) inputIsStdin = true;

    // Checked before anything is opened: an output that is an input would destroy it.
    if (&output != &run.dartMode &&
        output_is_an_input(output.fileName, fileNames, fileCount, synth.configuration))
        return 2;

    output.ui = &ui;
    ui.outputRate = output.rate;
    if (ui.open(inputIsStdin, outputIsStdout) != 0) {
        std::fprintf(stderr, "Couldn't open %s\n", ui.name);
        output.close();
        return 3;
    }

    // The control ratio and the default instrument depend on the rate alone, which no output
    // mode changes: a default instrument that cannot be loaded ends the run before the output
    // is made.
    if (synth.settings.control_ratio == 0)
        synth.settings.control_ratio = derived_control_ratio(output.rate);
    if (synth.settings.default_patch_file[0] != '\0' &&
        loadDefaultPatch(synth, ui, output.rate, synth.settings.default_patch_file) != 0) {
        std::string what = std::string("The default instrument (-P ") +
                           synth.settings.default_patch_file + ")";
        reportPatchesNotLoaded(ui, synth.configuration.searchPath, what.c_str());
        ui.close();
        return 1;
    }

    if (output.open() < 0) {
        std::fprintf(stderr, "Couldn't open %s\n", output.description);
        ui.close();
        return 2;
    }

    // A caller that appends names while the list plays may already have counted more files
    // than this call was given (an append between its call and this line): keep the larger.
    int32_t counted = run.playCount.load();
    while (counted < fileCount && !run.playCount.compare_exchange_weak(counted, fileCount)) {
    }
    PlayList list{synth, run.player, run.readerRegisters, output, ui, run.playCount};
    list.onlyRegularSongs = run.onlyRegularSongs;
    ui.partlyPlayedSongs = 0;
    if (run.playList)
        run.playList(list, fileNames);
    else
        playFileList(list, fileNames);
    run.unplayedFiles = list.unplayedFiles;
    run.playCount = 0;  // no list runs any more
    // An output that could take no more stopped the list; a stop it left that nobody read
    // (its last block was the list's last) must not end the next run at once.
    if (output.writeFailed || output.outputCut) {
        int32_t unread = CommandStop;
        run.pendingCommand.compare_exchange_strong(unread, CommandNone);
    }

    output.close();
    ui.close();
    return 0;
}
