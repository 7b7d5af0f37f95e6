#include "output/converters.h"

#include <algorithm>

#include "output/output_mode.h"

// Every converter reads value i before it writes output sample i, and output sample i lies at
// or before the bytes of value i, so converting from the first value to the last is safe in
// place. Output goes through a byte pointer (bytes may alias the 32-bit values) and is stored
// byte by byte, so the stored order does not depend on the machine's own.

namespace {

// Mix value to a clamped 16-bit sample; >> on a negative value shifts toward minus infinity.
inline int32_t toSample16(int32_t value) {
    return std::min(std::max(value >> 13, int32_t{-32768}), int32_t{32767});
}

inline int32_t toSample8(int32_t value) {
    return std::min(std::max(value >> 21, int32_t{-128}), int32_t{127});
}

// `flip` is 0 for signed output and 0x8000 for unsigned (adding half the range modulo 2^16).
template <uint32_t flip, bool highByteFirst>
void convert16(int32_t* values, int32_t count) {
    auto* out = reinterpret_cast<uint8_t*>(values);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t sample = uint32_t(toSample16(values[i])) ^ flip;
        uint8_t low = uint8_t(sample);
        uint8_t high = uint8_t(sample >> 8);
        out[2 * i] = highByteFirst ? high : low;
        out[2 * i + 1] = highByteFirst ? low : high;
    }
}

template <uint32_t flip>
void convert8(int32_t* values, int32_t count) {
    auto* out = reinterpret_cast<uint8_t*>(values);
    for (int32_t i = 0; i < count; ++i) out[i] = uint8_t(uint32_t(toSample8(values[i])) ^ flip);
}

}  // namespace

void toSigned16(int32_t* values, int32_t count) { convert16<0, false>(values, count); }
void toUnsigned16(int32_t* values, int32_t count) { convert16<0x8000, false>(values, count); }
void toSigned16Swapped(int32_t* values, int32_t count) { convert16<0, true>(values, count); }
void toUnsigned16Swapped(int32_t* values, int32_t count) {
    convert16<0x8000, true>(values, count);
}
void toSigned8(int32_t* values, int32_t count) { convert8<0>(values, count); }
void toUnsigned8(int32_t* values, int32_t count) { convert8<0x80>(values, count); }

void toULaw(int32_t* values, int32_t count) {
    auto* out = reinterpret_cast<uint8_t*>(values);
    const uint8_t* table = ulawTable + 4096;  // indexed by the signed 13-bit value
    for (int32_t i = 0; i < count; ++i) {
        int32_t v = std::min(std::max(values[i] >> 16, int32_t{-4096}), int32_t{4095});
        out[i] = table[v];
    }
}

SampleConverter converterFor(int32_t encoding) {
    if (encoding & Encoding16Bit) {
        if (encoding & EncodingByteSwap)
            return (encoding & EncodingSigned) ? toSigned16Swapped : toUnsigned16Swapped;
        return (encoding & EncodingSigned) ? toSigned16 : toUnsigned16;
    }
    if (encoding & EncodingULaw) return toULaw;
    return (encoding & EncodingSigned) ? toSigned8 : toUnsigned8;
}

int32_t bytesPerValue(int32_t encoding) { return (encoding & Encoding16Bit) ? 2 : 1; }
