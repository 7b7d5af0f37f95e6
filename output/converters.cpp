#include "output/converters.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "output/output_mode.h"

// Every converter reads value i before it writes output sample i, and output sample i lies at
// or before the bytes of value i, so converting from the first value to the last is safe in
// place. Output goes through a byte pointer (bytes may alias the 32-bit values) and is stored
// byte by byte, so the stored order does not depend on the machine's own; the vector loops,
// which exist only for x86 processors, store whole little-endian words instead.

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
void convert16Scalar(int32_t* values, int32_t from, int32_t count) {
    auto* out = reinterpret_cast<uint8_t*>(values);
    for (int32_t i = from; i < count; ++i) {
        uint32_t sample = uint32_t(toSample16(values[i])) ^ flip;
        uint8_t low = uint8_t(sample);
        uint8_t high = uint8_t(sample >> 8);
        out[2 * i] = highByteFirst ? high : low;
        out[2 * i + 1] = highByteFirst ? low : high;
    }
}

template <uint32_t flip>
void convert8Scalar(int32_t* values, int32_t from, int32_t count) {
    auto* out = reinterpret_cast<uint8_t*>(values);
    for (int32_t i = from; i < count; ++i) out[i] = uint8_t(uint32_t(toSample8(values[i])) ^ flip);
}

#if defined(__SSE2__)

// Eight values at a time: the arithmetic shift, then the saturating pack, which is exactly the
// clamp to -32768..32767. Each step loads its values before it stores, and stores 16 bytes at
// byte 2i, which ends at or before byte 4i of the values still to be read (i >= 8), or lies
// inside those just loaded (i = 0): converting in place stays safe.
template <uint32_t flip, bool highByteFirst>
void convert16(int32_t* values, int32_t count) {
    auto* out = reinterpret_cast<__m128i*>(values);
    const __m128i flipBits = _mm_set1_epi16(int16_t(flip));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i first = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(values + i)), 13);
        __m128i second =
            _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(values + i + 4)), 13);
        __m128i samples = _mm_xor_si128(_mm_packs_epi32(first, second), flipBits);
        if constexpr (highByteFirst)
            samples = _mm_or_si128(_mm_slli_epi16(samples, 8), _mm_srli_epi16(samples, 8));
        _mm_storeu_si128(out + i / 8, samples);
    }
    convert16Scalar<flip, highByteFirst>(values, i, count);
}

// Sixteen values at a time: shift, then two saturating packs (32 to 16 to 8 bits), which
// clamp to -128..127. The 16 bytes stored at byte i end before byte 4i of the values still to
// be read (i >= 16), or lie inside those just loaded (i = 0).
template <uint32_t flip>
void convert8(int32_t* values, int32_t count) {
    auto* out = reinterpret_cast<__m128i*>(values);
    const __m128i flipBits = _mm_set1_epi8(int8_t(flip));
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(values + i + 4 * k)),
                                  21);
        __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
        _mm_storeu_si128(out + i / 16, _mm_xor_si128(bytes, flipBits));
    }
    convert8Scalar<flip>(values, i, count);
}

#else

template <uint32_t flip, bool highByteFirst>
void convert16(int32_t* values, int32_t count) {
    convert16Scalar<flip, highByteFirst>(values, 0, count);
}

template <uint32_t flip>
void convert8(int32_t* values, int32_t count) {
    convert8Scalar<flip>(values, 0, count);
}

#endif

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
    int32_t i = 0;
#if defined(__SSE2__)
    // The table positions of eight values at a time (a value shifted by 16 fits 16 bits, so
    // the pack is exact and the clamp can work on 16-bit lanes), then eight lookups. The bytes
    // stored lie inside the values just loaded or before them.
    const __m128i lowest = _mm_set1_epi16(-4096), highest = _mm_set1_epi16(4095);
    for (; i + 8 <= count; i += 8) {
        __m128i first =
            _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(values + i)), 16);
        __m128i second =
            _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(values + i + 4)), 16);
        __m128i shifted = _mm_packs_epi32(first, second);
        __m128i clamped = _mm_min_epi16(_mm_max_epi16(shifted, lowest), highest);
        alignas(16) int16_t positions[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(positions), clamped);
        for (int k = 0; k < 8; ++k) out[i + k] = table[positions[k]];
    }
#endif
    for (; i < count; ++i) {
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

int32_t linearPcmEncoding(int32_t encoding) {
    encoding &= ~(EncodingULaw | EncodingByteSwap);
    return (encoding & Encoding16Bit) ? (encoding | EncodingSigned) : (encoding & ~EncodingSigned);
}
