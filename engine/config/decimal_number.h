// Decimal numbers as the engine's options and configuration files write them: leading blanks,
// an optional sign, then digits up to the first other character; no digits give 0. Values
// beyond the 64-bit range saturate instead of wrapping, so a huge number never passes a range
// check by accident.
#pragma once

#include <cstdint>

int64_t parse_decimal(const char* text);
