// veltrona: the engine on the command line. Messages go to the console interface, and the
// default configuration is found from any working directory. Beyond what the engine does with
// its arguments, the program answers --help and --version, writes a file of the kind its name
// says when -o comes without -O (and refuses a name whose ending it cannot write), ends with a
// failing status when a song or the output failed, says why the sound card could not be
// opened, and leaves no unfinished file behind when a signal ends it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cli/command_line_survey.h"
#include "engine/cli/ending_signals.h"
#include "engine/cli/output_mode_by_name.h"
#include "engine/cli/standard_output_ending.h"
#include "engine/config/default_configuration.h"
#include "engine/control/path_name.h"
#include "engine/driver/engine_main.h"
#include "engine/driver/help_text.h"
#include "platform/audio_device.h"

namespace {

// Exit statuses of the program beyond the engine's own (0 to 3).
constexpr int SongNotPlayedStatus = 3;
constexpr int OutputWriteFailedStatus = 4;
constexpr int OutputOpenFailedStatus = 2;

// Answers --help and --version; false for any other long option, which the engine passes over.
bool answerLongOption(const EngineRun& run, const char* option, const char* program) {
    if (std::strcmp(option, "--help") == 0) {
        print_help(run, program);
        return true;
    }
    if (std::strcmp(option, "--version") == 0) {
        std::printf("veltrona %s\n", KELVRAN_VERSION);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    watch_standard_output_ending();
    auto run = std::make_unique<EngineRun>();
    CommandLineSurvey survey = survey_command_line(argc, argv);
    if (survey.longOption &&
        answerLongOption(*run, survey.longOption, name_after_last_slash(argv[0]))) {
        end_standard_output_line();
        return 0;
    }

    // "-o song.wav" alone writes a WAVE file: the mode comes before every other option, so an
    // -O later on the line would still win (there is none).
    std::vector<char*> arguments(argv, argv + argc);
    std::string modeOption;
    if (survey.outputName && !survey.modeGiven) {
        const OutputMode* mode = output_mode_for_name(*run, survey.outputName);
        if (!mode) {
            std::fprintf(stderr, "%s\n", unwritable_ending_message(*run, survey.outputName).c_str());
            end_standard_output_line();
            return OutputOpenFailedStatus;
        }
        modeOption = std::string("-O") + mode->letter;
        arguments.insert(arguments.begin() + 1, modeOption.data());
    }
    arguments.push_back(nullptr);

    handle_ending_signals(*run);
    run->useInterface(run->consoleInterface);
    add_default_configuration_directories(run->synth.configuration.searchPath,
                                          run->consoleInterface);
    int status = engine_main(*run, int32_t(arguments.size() - 1), arguments.data());
    if (status == OutputOpenFailedStatus && run->currentOutputMode == &run->dartMode) {
        std::string reason = audio_system_error();
        if (!reason.empty()) std::fprintf(stderr, "Audio system: %s\n", reason.c_str());
    }
    const OutputMode& output = *run->currentOutputMode;
    if (status == 0 && (output.writeFailed || output.outputCut))
        status = OutputWriteFailedStatus;
    else if (status == 0 && (run->unplayedFiles > 0 || run->currentInterface->partlyPlayedSongs > 0))
        status = SongNotPlayedStatus;
    end_standard_output_line();
    forget_ending_signals();
    return status;
}
