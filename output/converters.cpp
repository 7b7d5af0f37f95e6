// The converters in a plain version, an SSE2 version and, for x86 processors with AVX-512, a
// version that takes sixteen values at a time, the best of them chosen once when the program
// starts. The vector versions shift and then narrow with saturation, which is exactly the
// plain version's clamp, and convert to float with the same rounding and the same clip, so
// their results are the same bit for bit.
#include "output/converters.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "output/output_mode.h"
#include "platform/vector_lanes.h"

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
        out[2 * size_t(i)] = highByteFirst ? high : low;
        out[2 * size_t(i) + 1] = highByteFirst ? low : high;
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

#endif

// Mix values have their full scale at +-2^28; the scale is a power of two, so the product is
// exact and only the conversion to float rounds.
constexpr float FloatScale = 1.0f / float(1 << 28);

void float32Scalar(int32_t* values, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) {
        float sample = std::min(std::max(float(values[i]) * FloatScale, -1.0f), 1.0f);
        std::memcpy(values + i, &sample, sizeof sample);
    }
}

#if defined(__SSE2__)
void float32Sse2(int32_t* values, int32_t count) {
    const __m128 scale = _mm_set1_ps(FloatScale);
    const __m128 lowest = _mm_set1_ps(-1.0f), highest = _mm_set1_ps(1.0f);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(values + i);
        __m128 samples = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(at)), scale);
        _mm_storeu_si128(at, _mm_castps_si128(_mm_min_ps(_mm_max_ps(samples, lowest), highest)));
    }
    float32Scalar(values, i, count);
}
#endif

void uLawScalar(int32_t* values, int32_t from, int32_t count) {
    auto* out = reinterpret_cast<uint8_t*>(values);
    const uint8_t* table = ulawTable + 4096;  // indexed by the signed 13-bit value
    for (int32_t i = from; i < count; ++i) {
        int32_t v = std::min(std::max(values[i] >> 16, int32_t{-4096}), int32_t{4095});
        out[i] = table[v];
    }
}

#if defined(__SSE2__)
void uLaw(int32_t* values, int32_t count) {
    auto* out = reinterpret_cast<uint8_t*>(values);
    const uint8_t* table = ulawTable + 4096;
    int32_t i = 0;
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
    uLawScalar(values, i, count);
}
#endif

#if defined(KELVRAN_X86)

// Sixteen values at a time. Each step loads its 64 bytes before it stores, and its stores end
// before byte 4i of the values still to be read (i >= 16), or lie inside those just loaded
// (i = 0), as in the SSE2 loops.
template <uint32_t flip, bool highByteFirst>
KELVRAN_AVX512 void convert16Avx512(int32_t* values, int32_t count) {
    auto* out = reinterpret_cast<__m256i*>(values);
    const __m256i flipBits = _mm256_set1_epi16(int16_t(flip));
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512i shifted = _mm512_srai_epi32(_mm512_loadu_si512(values + i), 13);
        __m256i samples = _mm256_xor_si256(_mm512_cvtsepi32_epi16(shifted), flipBits);
        if constexpr (highByteFirst)
            samples = _mm256_or_si256(_mm256_slli_epi16(samples, 8), _mm256_srli_epi16(samples, 8));
        _mm256_storeu_si256(out + i / 16, samples);
    }
    convert16Scalar<flip, highByteFirst>(values, i, count);
}

template <uint32_t flip>
KELVRAN_AVX512 void convert8Avx512(int32_t* values, int32_t count) {
    auto* out = reinterpret_cast<__m128i*>(values);
    const __m128i flipBits = _mm_set1_epi8(int8_t(flip));
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512i shifted = _mm512_srai_epi32(_mm512_loadu_si512(values + i), 21);
        _mm_storeu_si128(out + i / 16, _mm_xor_si128(_mm512_cvtsepi32_epi8(shifted), flipBits));
    }
    convert8Scalar<flip>(values, i, count);
}

// Mu-law codes worked out as the table was built (ulaw_table.cpp) instead of looked up: for
// the table position v (-4096..4095) the encoder's input is v * 32635 / 4096 truncated toward
// zero, so its magnitude is (|v| * 32635) >> 12, never past the clipping level. The segment is
// the position of the highest set bit of the magnitude plus the bias, less 7 (0..7 for
// 132..32767), found with a count of leading zeros.
KELVRAN_AVX512 __attribute__((target("avx512cd"))) void uLawAvx512(int32_t* values,
                                                                   int32_t count) {
    auto* out = reinterpret_cast<__m128i*>(values);
    const __m512i lowest = _mm512_set1_epi32(-4096), highest = _mm512_set1_epi32(4095);
    const __m512i clipLevel = _mm512_set1_epi32(32635), bias = _mm512_set1_epi32(0x84);
    const __m512i positiveMask = _mm512_set1_epi32(0xFF), negativeMask = _mm512_set1_epi32(0x7F);
    const __m512i stepBits = _mm512_set1_epi32(0x0F);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512i v = _mm512_min_epi32(
            _mm512_max_epi32(_mm512_srai_epi32(_mm512_loadu_si512(values + i), 16), lowest),
            highest);
        __mmask16 negative = _mm512_cmplt_epi32_mask(v, _mm512_setzero_si512());
        __m512i magnitude = _mm512_add_epi32(
            _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_abs_epi32(v), clipLevel), 12), bias);
        __m512i segment =
            _mm512_sub_epi32(_mm512_set1_epi32(24), _mm512_lzcnt_epi32(magnitude));
        __m512i step = _mm512_and_si512(
            _mm512_srlv_epi32(magnitude, _mm512_add_epi32(segment, _mm512_set1_epi32(3))),
            stepBits);
        __m512i code = _mm512_or_si512(_mm512_slli_epi32(segment, 4), step);
        __m512i mask = _mm512_mask_blend_epi32(negative, positiveMask, negativeMask);
        _mm_storeu_si128(out + i / 16, _mm512_cvtepi32_epi8(_mm512_xor_si512(code, mask)));
    }
    uLawScalar(values, i, count);
}

// Sixteen values converted (rounding to nearest, as the plain conversion does), scaled and
// clipped; each float goes where its value was.
KELVRAN_AVX512 void float32Avx512(int32_t* values, int32_t count) {
    const __m512 scale = _mm512_set1_ps(FloatScale);
    const __m512 lowest = _mm512_set1_ps(-1.0f), highest = _mm512_set1_ps(1.0f);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512 samples = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_loadu_si512(values + i)), scale);
        samples = _mm512_min_ps(_mm512_max_ps(samples, lowest), highest);
        _mm512_storeu_si512(values + i, _mm512_castps_si512(samples));
    }
    float32Scalar(values, i, count);
}

#endif

template <uint32_t flip, bool highByteFirst>
void convert16Plain(int32_t* values, int32_t count) {
    convert16Scalar<flip, highByteFirst>(values, 0, count);
}

template <uint32_t flip>
void convert8Plain(int32_t* values, int32_t count) {
    convert8Scalar<flip>(values, 0, count);
}

void uLawPlain(int32_t* values, int32_t count) { uLawScalar(values, 0, count); }
void float32Plain(int32_t* values, int32_t count) { float32Scalar(values, 0, count); }

const ConverterVersion chosen = converterVersions().back();

}  // namespace

std::vector<ConverterVersion> converterVersions() {
    std::vector<ConverterVersion> versions = {
        {"plain", convert16Plain<0, false>, convert16Plain<0x8000, false>,
         convert16Plain<0, true>, convert16Plain<0x8000, true>, convert8Plain<0>,
         convert8Plain<0x80>, uLawPlain, float32Plain}};
#if defined(__SSE2__)
    versions.push_back({"SSE2", convert16<0, false>, convert16<0x8000, false>, convert16<0, true>,
                        convert16<0x8000, true>, convert8<0>, convert8<0x80>, uLaw,
                        float32Sse2});
#endif
#if defined(KELVRAN_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512cd"))
        versions.push_back({"AVX-512", convert16Avx512<0, false>, convert16Avx512<0x8000, false>,
                            convert16Avx512<0, true>, convert16Avx512<0x8000, true>,
                            convert8Avx512<0>, convert8Avx512<0x80>, uLawAvx512,
                            float32Avx512});
#endif
    return versions;
}

void toSigned16(int32_t* values, int32_t count) { chosen.signed16(values, count); }
void toUnsigned16(int32_t* values, int32_t count) { chosen.unsigned16(values, count); }
void toSigned16Swapped(int32_t* values, int32_t count) { chosen.signed16Swapped(values, count); }
void toUnsigned16Swapped(int32_t* values, int32_t count) {
    chosen.unsigned16Swapped(values, count);
}
void toSigned8(int32_t* values, int32_t count) { chosen.signed8(values, count); }
void toUnsigned8(int32_t* values, int32_t count) { chosen.unsigned8(values, count); }
void toULaw(int32_t* values, int32_t count) { chosen.ulaw(values, count); }
void toFloat32(int32_t* values, int32_t count) { chosen.float32(values, count); }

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
