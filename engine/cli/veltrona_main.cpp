// veltrona: the engine on the command line. Messages go to the console interface, and the
// configuration is looked for where a Linux user expects it (engine/config/
// configuration_places.h). Beyond what the engine does with its arguments, the program writes a
// file of the kind its name says when -o comes without -O (and refuses a name whose ending it
// cannot write), renders songs into a folder of files, several at a time, with --output-dir,
// ends with a failing status when a song or the output failed, and leaves no unfinished file
// behind when a signal ends it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cli/ending_signals.h"
#include "engine/cli/output_folder.h"
#include "engine/cli/output_mode_by_name.h"
#include "engine/cli/program_status.h"
#include "engine/driver/command_line.h"
#include "engine/driver/engine_main.h"

namespace {

// What the program needs to know of its command line before the engine reads it.
struct Survey {
    const char* outputName = nullptr;  // value of the last -o
    bool modeGiven = false;            // an -O is present
    bool outputFolderGiven = false;    // --output-dir or --jobs is present
    bool answerAsked = false;          // --help, --version or --show-config is present
};

Survey survey(const ParsedCommandLine& line) {
    Survey found;
    for (const ParsedOption& parsed : line.options) {
        const EngineOption& option = *parsed.option;
        if (option.letter == 'o') found.outputName = parsed.value;
        if (option.letter == 'O') found.modeGiven = true;
        if (option.stage == OptionStage::Program && option.value) found.outputFolderGiven = true;
        if (option.stage == OptionStage::Program && !option.value) found.answerAsked = true;
        if (option.name && std::strcmp(option.name, "show-config") == 0) found.answerAsked = true;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    // The engine reads the line again, and reports what is wrong with it (and answers help
    // and version) before it would render anything.
    ParsedCommandLine line = parse_command_line(argc, arguments.data());
    Survey found = survey(line);
    if (found.outputFolderGiven && line.errors.empty() && !found.answerAsked)
        return render_to_output_folder(line, arguments);

    // "-o song.wav" alone writes a WAVE file: the mode comes before every other option, so an
    // -O later on the line would still win (there is none).
    auto run = std::make_unique<EngineRun>();
    std::string modeOption;
    if (found.outputName && !found.modeGiven) {
        const OutputMode* mode = output_mode_for_name(*run, found.outputName);
        if (!mode) {
            std::fprintf(stderr, "%s\n", unwritable_ending_message(*run, found.outputName).c_str());
            return OutputOpenFailedStatus;
        }
        modeOption = std::string("-O") + mode->letter;
        arguments.insert(arguments.begin() + 1, modeOption.data());
    }
    arguments.push_back(nullptr);

    handle_ending_signals(*run);
    run->useInterface(run->consoleInterface);
    run->configurationPlaces = configuration_places(this_process_configuration_sources());
    int status = engine_main(*run, int32_t(arguments.size() - 1), arguments.data());
    status = program_status(*run, status);
    forget_ending_signals();
    return status;
}
