// The x86 vector intrinsics of the inner loops, with the attributes that compile a function
// for AVX2 or AVX-512 (chosen at run time), and the loads and stores that the mixers' runs
// share: samples widened to 32-bit lanes, and products added into the mix buffer.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the undefined vectors that the AVX-512 intrinsics start from for uninitialised
// values of ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#define KELVRAN_X86 1

#define KELVRAN_AVX2 __attribute__((target("avx2")))
#define KELVRAN_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

namespace vector_lanes {

// Four, eight or sixteen samples widened to 32 bits.
KELVRAN_AVX2 inline __m128i fourSamples(const int16_t* samples) {
    return _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples)));
}

KELVRAN_AVX2 inline __m256i eightSamples(const int16_t* samples) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
}

KELVRAN_AVX512 inline __m512i sixteenSamples(const int16_t* samples) {
    return _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples)));
}

// out[0 .. lanes - 1] += products, wrapping.
KELVRAN_AVX2 inline void addInto(int32_t* out, __m128i products) {
    auto* at = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), products));
}

KELVRAN_AVX2 inline void addInto(int32_t* out, __m256i products) {
    auto* at = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), products));
}

KELVRAN_AVX512 inline void addInto(int32_t* out, __m512i products) {
    auto* at = reinterpret_cast<__m512i*>(out);
    _mm512_storeu_si512(at, _mm512_add_epi32(_mm512_loadu_si512(at), products));
}

}  // namespace vector_lanes

#endif
