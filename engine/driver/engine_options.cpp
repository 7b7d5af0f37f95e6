#include "engine/driver/engine_options.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The letters a format or interface option may carry, for the messages.
constexpr const char* FormatLetters = "8, 1, U, l, M, S, s, u or x";
constexpr const char* InterfaceLetters = "v (more verbose), q (quieter) or t (trace)";

}  // namespace

bool parse_whole_number(const char* text, int64_t* value) {
    const char* at = text;
    bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    if (!isDigit(*at)) return false;
    int64_t number = 0;
    for (; isDigit(*at); ++at) {
        if (number > (INT64_MAX - (*at - '0')) / 10) return false;
        number = number * 10 + (*at - '0');
    }
    if (*at != '\0') return false;
    *value = negative ? -number : number;
    return true;
}

bool parse_rate(const char* text, int64_t* hertz) {
    // Whole part and fraction digits, kept exactly: no rounding can turn 44.1 into 44099.
    const char* at = text;
    int64_t whole = 0;
    int wholeDigits = 0;
    for (; isDigit(*at); ++at, ++wholeDigits) {
        if (whole > 1000000) return false;  // far beyond any rate
        whole = whole * 10 + (*at - '0');
    }
    std::string fraction;
    if (*at == '.') {
        for (++at; isDigit(*at); ++at) fraction += *at;
    }
    if (wholeDigits == 0 && fraction.empty()) return false;

    enum class Unit { None, Hertz, Kilohertz } unit = Unit::None;
    if (strcasecmp(at, "hz") == 0) unit = Unit::Hertz;
    else if (strcasecmp(at, "k") == 0 || strcasecmp(at, "khz") == 0) unit = Unit::Kilohertz;
    else if (*at != '\0') return false;
    if (unit == Unit::None) unit = whole < 100 ? Unit::Kilohertz : Unit::Hertz;

    // Digits below one Hz must be zeros.
    size_t wholeHertzDigits = unit == Unit::Kilohertz ? 3 : 0;
    for (size_t i = wholeHertzDigits; i < fraction.size(); ++i)
        if (fraction[i] != '0') return false;
    int64_t value = whole;
    for (size_t i = 0; i < wholeHertzDigits; ++i)
        value = value * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    *hertz = value;
    return true;
}

bool change_channel_mask(uint32_t* mask, int64_t value) {
    if (value == 0) {
        *mask = 0;
    } else if (value >= 1 && value <= 16) {
        *mask |= 1u << (value - 1);
    } else if (value <= -1 && value >= -16) {
        *mask &= ~(1u << (-value - 1));
    } else {
        return false;
    }
    return true;
}

int select_output_mode(EngineRun& run, const char* spelled, const char* text) {
    OutputMode* chosen = nullptr;
    for (OutputMode** mode = run.outputModes; *mode; ++mode)
        if ((*mode)->letter == text[0]) {
            chosen = *mode;
            break;
        }
    if (!chosen) {
        std::string known;
        for (OutputMode** mode = run.outputModes; *mode; ++mode)
            known += std::string(known.empty() ? "" : ", ") + (*mode)->letter + " " +
                     (*mode)->description;
        std::fprintf(stderr, "%s: '%s' is not an output mode (%s)\n", spelled, text,
                     known.c_str());
        return -1;
    }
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
            case 'x': encoding ^= EncodingByteSwap; break;
            default:
                std::fprintf(stderr, "%s: '%c' in '%s' is not a format letter (%s)\n", spelled,
                             *letter, text, FormatLetters);
                return -1;
        }
    }
    return 0;
}

int select_interface(EngineRun& run, const char* spelled, const char* text) {
    InterfaceMode* chosen = nullptr;
    for (InterfaceMode** ui = run.interfaces; *ui; ++ui)
        if ((*ui)->letter == text[0]) {
            chosen = *ui;
            break;
        }
    if (!chosen) {
        std::string known;
        for (InterfaceMode** ui = run.interfaces; *ui; ++ui)
            known += std::string(known.empty() ? "" : ", ") + (*ui)->letter + " " + (*ui)->name;
        std::fprintf(stderr, "%s: '%s' is not an interface (%s; then %s)\n", spelled, text,
                     known.c_str(), InterfaceLetters);
        return -1;
    }
    run.currentInterface = chosen;
    for (const char* letter = text + 1; *letter; ++letter) {
        switch (*letter) {
            case 'v': ++chosen->verbosity; break;
            case 'q': --chosen->verbosity; break;
            case 't': chosen->traceFlag = !chosen->traceFlag; break;
            default:
                std::fprintf(stderr, "%s: '%c' in '%s' is not an interface letter (%s)\n",
                             spelled, *letter, text, InterfaceLetters);
                return -1;
        }
    }
    return 0;
}
