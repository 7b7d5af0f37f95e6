/*
 * Turns one option's value into a change of the run. A number is checked against a range before it
 * is stored, a channel bitmask gains or loses a bit, and the run's null-ended mode and interface
 * tables are searched by their first letter, with per-letter modifiers after it. Each function
 * reports its own refusal on standard error and leaves the caller to act on the status it returns.
 * The modifiers change the chosen mode or interface object itself, so they last for later calls on
 * the same run.
 */
#include "engine/driver/engine_options.h"

#include <cstdio>


int check_range(int32_t* target, int64_t value, int64_t lowest, int64_t highest,
                const char* label) {
    // Both ends are inclusive: with lowest 1 and highest 255, the value 255 is stored and 256 is
    // refused.
    if (value < lowest || value > highest) {
        std::fprintf(stderr, "%s must be between %ld and %ld\n", label, long(lowest),
                     long(highest));
        return -1;
    }
    *target = int32_t(value);
    return 0;
}

int change_channel_mask(uint32_t* mask, int64_t value, const char* label) {
    // Channel n is bit n-1, so value 3 sets 1u << 2 (4) and value -3 clears that same bit; the
    // range checks keep the shift between 0 and 15.
    if (value == 0) {
        *mask = 0;
    } else if (value >= 1 && value <= 16) {
        *mask |= 1u << (value - 1);
    } else if (value <= -1 && value >= -16) {
        *mask &= ~(1u << (-value - 1));
    } else {
        std::fprintf(stderr, "%s must be between 1 and 16, or between -1 and -16, or 0\n", label);
        return -1;
    }
    return 0;
}

int select_output_mode(EngineRun& run, const char* text) {
    OutputMode* chosen = nullptr;
    for (OutputMode** mode = run.outputModes; *mode; ++mode)
        if ((*mode)->letter == text[0]) {
            chosen = *mode;
            break;
        }
    if (!chosen) {
        std::fprintf(stderr, "Playmode `%c' is not compiled in.\n", text[0]);
        return 1;
    }
    // The mode becomes current before its letters are checked, so an unknown letter still leaves
    // the mode selected.
    run.currentOutputMode = chosen;
    for (const char* letter = text + 1; *letter; ++letter) {
        int32_t& encoding = chosen->encoding;
        switch (*letter) {
            case '1': encoding |= Encoding16Bit; break;
            case '8': encoding &= ~Encoding16Bit; break;
            case 'M': encoding |= EncodingMono; break;
            case 'S': encoding &= ~EncodingMono; break;
            case 'U': encoding |= EncodingULaw; break;
            case 'l': encoding &= ~EncodingULaw; break;
            case 's': encoding |= EncodingSigned; break;
            case 'u': encoding &= ~EncodingSigned; break;
            // Unlike the other letters, x flips its bit, so -Owxx leaves the byte order as it was.
            case 'x': encoding ^= EncodingByteSwap; break;
            default:
                std::fprintf(stderr, "Unknown format modifier `%c'\n", *letter);
                return 1;
        }
    }
    return 0;
}

int select_interface(EngineRun& run, const char* text) {
    InterfaceMode* chosen = nullptr;
    for (InterfaceMode** ui = run.interfaces; *ui; ++ui)
        if ((*ui)->letter == text[0]) {
            chosen = *ui;
            break;
        }
    if (!chosen) {
        std::fprintf(stderr, "Interface `%c' is not compiled in.\n", text[0]);
        return 1;
    }
    run.currentInterface = chosen;
    for (const char* letter = text + 1; *letter; ++letter) {
        switch (*letter) {
            case 'v': ++chosen->verbosity; break;
            case 'q': --chosen->verbosity; break;
            case 't': chosen->traceFlag = !chosen->traceFlag; break;
            default:
                std::fprintf(stderr, "Unknown interface option `%c'\n", *letter);
                return 1;
        }
    }
    return 0;
}
