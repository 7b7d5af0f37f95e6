// Conversion of mix values (signed 32-bit, full scale +-2^28) to the output sample formats,
// in place: each converter overwrites the buffer from its start with `count` output samples.
#pragma once

#include <cstdint>
#include <vector>

using SampleConverter = void (*)(int32_t* values, int32_t count);

void toSigned16(int32_t* values, int32_t count);
void toUnsigned16(int32_t* values, int32_t count);
void toSigned16Swapped(int32_t* values, int32_t count);
void toUnsigned16Swapped(int32_t* values, int32_t count);
void toSigned8(int32_t* values, int32_t count);
void toUnsigned8(int32_t* values, int32_t count);
void toULaw(int32_t* values, int32_t count);
// 32-bit floats, full scale at +-1.0 and clipped there; each float goes where its value was.
void toFloat32(int32_t* values, int32_t count);

// The versions of the converters that this processor can execute, the plain one first and the
// one the functions above use last, so that tests can hold each of them to the plain one.
struct ConverterVersion {
    const char* name;
    SampleConverter signed16, unsigned16, signed16Swapped, unsigned16Swapped, signed8,
        unsigned8, ulaw, float32;
};
std::vector<ConverterVersion> converterVersions();

// G.711 mu-law codes of the signed 13-bit values -4096..4095, at index v + 4096.
extern const uint8_t* const ulawTable;

// The converter for an encoding (EncodingFlag bits), and the bytes it writes per value.
SampleConverter converterFor(int32_t encoding);
int32_t bytesPerValue(int32_t encoding);

// The encoding as a linear PCM file takes it: no mu-law, no byte swap, signed at 16 bits and
// unsigned at 8.
int32_t linearPcmEncoding(int32_t encoding);
