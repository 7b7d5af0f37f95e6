// Conversion of mix values (signed 32-bit, full scale +-2^28) to the output sample formats,
// in place: each converter overwrites the buffer from its start with `count` output samples.
#pragma once

#include <cstdint>

using SampleConverter = void (*)(int32_t* values, int32_t count);

void toSigned16(int32_t* values, int32_t count);
void toUnsigned16(int32_t* values, int32_t count);
void toSigned16Swapped(int32_t* values, int32_t count);
void toUnsigned16Swapped(int32_t* values, int32_t count);
void toSigned8(int32_t* values, int32_t count);
void toUnsigned8(int32_t* values, int32_t count);
void toULaw(int32_t* values, int32_t count);

// G.711 mu-law codes of the signed 13-bit values -4096..4095, at index v + 4096.
extern const uint8_t* const ulawTable;

// The converter for an encoding (EncodingFlag bits), and the bytes it writes per value.
SampleConverter converterFor(int32_t encoding);
int32_t bytesPerValue(int32_t encoding);

// The encoding as a linear PCM file takes it: no mu-law, no byte swap, signed at 16 bits and
// unsigned at 8.
int32_t linearPcmEncoding(int32_t encoding);
