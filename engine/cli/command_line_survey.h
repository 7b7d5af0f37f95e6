// What the veltrona program needs to know about its command line before the engine reads it:
// the output file named, whether a mode was chosen, and a long option asking for help or the
// version. The options are scanned as the engine scans them, without acting on them and
// without messages (the engine reports its own errors when it reads them).
#pragma once

#include <cstdint>

struct CommandLineSurvey {
    const char* outputName = nullptr;  // argument of the last -o
    bool modeGiven = false;            // an -O option is present
    const char* longOption = nullptr;  // the "--word" that ended the options, if any
};

CommandLineSurvey survey_command_line(int32_t argc, char** argv);
