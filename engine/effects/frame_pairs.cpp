/*
 * Runs the two half-rate mix steps with AVX2 when the processor has it, and otherwise does
 * nothing, returning how far it got so that the caller's plain loops finish the rest. Whether AVX2
 * is present is settled once, when the program starts, and each call then chooses the vector loop
 * or the early return. Each vector loop stops short of the last values that do not fill a whole
 * vector.
 */
#include "engine/effects/frame_pairs.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define EFFECTS_X86 1
#endif

namespace {

#if defined(EFFECTS_X86)

#define EFFECTS_AVX2 __attribute__((target("avx2")))

// Worked out once during static initialisation. The cpu_init call is needed because the check may
// run before the library has set up its own processor data.
const bool haveAvx2 = [] {
    __builtin_cpu_init();
    return bool(__builtin_cpu_supports("avx2"));
}();

// Eight values held within +-2^30 and truncated (as the plain loops' clamp and conversion do
// for any value that is a number).
EFFECTS_AVX2 inline __m256i mixValues(__m256 values) {
    const __m256 limit = _mm256_set1_ps(0x1p30f);
    values = _mm256_min_ps(_mm256_max_ps(values, _mm256_sub_ps(_mm256_setzero_ps(), limit)), limit);
    return _mm256_cvttps_epi32(values);
}

EFFECTS_AVX2 int32_t halveAvx2(const int32_t* mix, float half, float* out, int32_t count) {
    const __m256 halves = _mm256_set1_ps(half);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 point5 = _mm256_set1_ps(0.5f);
    // The pairs' sums come out as values 0 2 4 6 | 1 3 5 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t i = 0;
    // Eight output values per pass, each from two stereo frames, so 32 integers of the mix. For
    // example, i = 8 reads mix[32..63].
    for (; i + 8 <= count; i += 8) {
        const int32_t* at = mix + 4 * i;
        __m256 m0 = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
        __m256 m1 = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 8)));
        __m256 m2 = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 16)));
        __m256 m3 = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 24)));
        // Frames 0 1 4 5 | 2 3 6 7, and 8 9 12 13 | 10 11 14 15: each its left plus its right.
        __m256 first = _mm256_add_ps(zero, _mm256_mul_ps(halves, _mm256_hadd_ps(m0, m1)));
        __m256 second = _mm256_add_ps(zero, _mm256_mul_ps(halves, _mm256_hadd_ps(m2, m3)));
        // The second horizontal add sums the two frames of each pair.
        __m256 means = _mm256_mul_ps(point5, _mm256_hadd_ps(first, second));
        _mm256_storeu_ps(out + i, _mm256_permutevar8x32_ps(means, order));
    }
    return i;
}

EFFECTS_AVX2 int32_t addExpandedAvx2(int32_t* mix, const float* left, const float* right,
                                     int32_t count) {
    const __m256 point5 = _mm256_set1_ps(0.5f);
    // Starts at 1 because value k also reads value k - 1, and value 0 is the caller's to do.
    int32_t k = 1;
    for (; k + 8 <= count; k += 8) {
        __m256 l = _mm256_loadu_ps(left + k), r = _mm256_loadu_ps(right + k);
        __m256 halfwayL = _mm256_mul_ps(point5, _mm256_add_ps(_mm256_loadu_ps(left + k - 1), l));
        __m256 halfwayR = _mm256_mul_ps(point5, _mm256_add_ps(_mm256_loadu_ps(right + k - 1), r));
        __m256i hl = mixValues(halfwayL), hr = mixValues(halfwayR);
        __m256i vl = mixValues(l), vr = mixValues(r);
        // Per value: halfway left, halfway right, left, right.
        __m256i a = _mm256_unpacklo_epi32(hl, hr), b = _mm256_unpackhi_epi32(hl, hr);
        __m256i c = _mm256_unpacklo_epi32(vl, vr), d = _mm256_unpackhi_epi32(vl, vr);
        __m256i v04 = _mm256_unpacklo_epi64(a, c), v15 = _mm256_unpackhi_epi64(a, c);
        __m256i v26 = _mm256_unpacklo_epi64(b, d), v37 = _mm256_unpackhi_epi64(b, d);
        // Each group holds two values in order, halfway left, halfway right, left, right: first 0
        // and 1, then 2 and 3, 4 and 5, 6 and 7.
        __m256i groups[4] = {_mm256_permute2x128_si256(v04, v15, 0x20),
                             _mm256_permute2x128_si256(v26, v37, 0x20),
                             _mm256_permute2x128_si256(v04, v15, 0x31),
                             _mm256_permute2x128_si256(v26, v37, 0x31)};
        __m256i* at = reinterpret_cast<__m256i*>(mix + 4 * k);
        for (int32_t g = 0; g < 4; ++g)
            _mm256_storeu_si256(at + g, _mm256_add_epi32(_mm256_loadu_si256(at + g), groups[g]));
    }
    return k;
}

#endif

}  // namespace

int32_t halveStereoMix(const int32_t* mix, float half, float* out, int32_t count) {
#if defined(EFFECTS_X86)
    if (haveAvx2) return halveAvx2(mix, half, out, count);
#endif
    // 0 leaves every value to the caller.
    return 0;
}

int32_t addExpandedStereoMix(int32_t* mix, const float* left, const float* right,
                             int32_t count) {
#if defined(EFFECTS_X86)
    if (haveAvx2) return addExpandedAvx2(mix, left, right, count);
#endif
    // 1 leaves every k from 1 on to the caller.
    return 1;
}
