/*
 * Reads a signed decimal prefix, clamping the magnitude at the largest 64-bit value.
 */
#include "engine/config/decimal_number.h"

#include <cctype>
#include <limits>

int64_t parse_decimal(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    constexpr int64_t limit = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        int digit = *text - '0';
        // Tested before multiplying, so value*10+digit never overflows; once clamped it stays at
        // the limit.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}
