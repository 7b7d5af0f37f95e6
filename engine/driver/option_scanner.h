// The engine's option scanner: single-letter options, groupable (-Ff), with their argument
// either in the rest of the same word (-s44) or in the next one (-s 44).
#pragma once

#include <cstdint>

// The option letters of the engine; a letter followed by ':' takes an argument.
constexpr const char* EngineOptionLetters = "UI:P:L:c:A:C:ap:fo:O:s:Q:FD:hi:ER:";

struct OptionScanner {
    int32_t index = 1;                // next argument to look at
    const char* position = nullptr;   // next letter inside the current argument; null between
    const char* argument = nullptr;   // argument of the last option; null when it has none
    bool reportErrors = true;         // false: errors give '?' without a message
};

// The next option letter, '?' for an unknown letter or a missing argument (after writing
// "get command line option: ..." on standard error), or -1 when the options end; `index` is
// then the first file name.
int scan_option(OptionScanner& scanner, int32_t argc, char** argv, const char* letters);
