/*
 * Scans the options with the engine's own letter set and with error messages off, keeping only the
 * last -o argument and whether any -O appeared.
 */
#include "engine/cli/command_line_survey.h"

#include "engine/driver/option_scanner.h"

CommandLineSurvey survey_command_line(int32_t argc, char** argv) {
    CommandLineSurvey survey;
    OptionScanner scanner;
    scanner.reportErrors = false;
    for (int letter; (letter = scan_option(scanner, argc, argv, EngineOptionLetters)) != -1;) {
        if (letter == 'o') survey.outputName = scanner.argument;
        if (letter == 'O') survey.modeGiven = true;
    }
    // The scanner passes over the "--..." word that ends the options.
    if (scanner.index > 1 && scanner.index <= argc) {
        const char* last = argv[scanner.index - 1];
        // Only a word longer than a bare "--" is kept as the long option.
        if (last[0] == '-' && last[1] == '-' && last[2] != '\0') survey.longOption = last;
    }
    return survey;
}
