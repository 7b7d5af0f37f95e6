// veltrona: the engine on the command line. Messages go to the console interface, and the
// default configuration is found from any working directory. Beyond what the engine does with
// its arguments, the program answers --help and --version, writes a file of the kind its name
// says when -o comes without -O, ends with a failing status when a song or the output failed,
// and says why the sound card could not be opened.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cli/command_line_survey.h"
#include "engine/cli/long_options.h"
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
    std::vector<std::string> words;
    std::vector<char*> arguments =
        with_short_options(std::vector<char*>(argv, argv + argc), words);
    CommandLineSurvey survey = survey_command_line(int32_t(arguments.size()), arguments.data());
    if (survey.longOption &&
        answerLongOption(*run, survey.longOption, name_after_last_slash(argv[0]))) {
        end_standard_output_line();
        return 0;
    }

    // "-o song.wav" alone writes a WAVE file: the mode comes before every other option, so an
    // -O later on the line would still win (there is none).
    std::string modeOption;
    if (survey.outputName && !survey.modeGiven) {
        modeOption = output_mode_option_for_name(survey.outputName);
        arguments.insert(arguments.begin() + 1, modeOption.data());
    }
    arguments.push_back(nullptr);

    run->useInterface(run->consoleInterface);
    add_default_configuration_directories(run->synth.configuration.searchPath,
                                          run->consoleInterface);
    int status = engine_main(*run, int32_t(arguments.size() - 1), arguments.data());
    if (status == OutputOpenFailedStatus && run->currentOutputMode == &run->dartMode) {
        std::string reason = audio_system_error();
        if (!reason.empty()) std::fprintf(stderr, "Audio system: %s\n", reason.c_str());
    }
    if (status == 0 && run->currentOutputMode->writeFailed)
        status = OutputWriteFailedStatus;
    else if (status == 0 && run->unplayedFiles > 0)
        status = SongNotPlayedStatus;
    end_standard_output_line();
    return status;
}
