// The resampler's inner loop, in a plain version and, for x86 processors, vector versions
// for AVX2 and for AVX-512, the best of them chosen once when the program starts.
//
// The vector versions work on groups of eight (AVX2) or sixteen (AVX-512) positions and rest
// on three facts.
// - The two neighbours data[i] and data[i + 1] read as one little-endian 32-bit word at the
//   address of data[i] hold y0 in the low half and y1 in the high half.
// - With f = position & 0xFFF,
//       y0 + ((y1 - y0) * f >> 12)  ==  (y0 * (4096 - f) + y1 * f) >> 12,
//   because y0 * 4096 is a multiple of 4096 and passes through the shift unchanged. The right
//   side is one multiply-add of 16-bit pairs (both weights fit in 16 bits, the sum in 29),
//   and lies between y0 and y1, so packing it to 16 bits with saturation changes nothing.
// - A group of n positions at a step of at most (2n - 1) * 4096 / (n - 1) (about 2.14 for
//   eight, 2.07 for sixteen: a note up to 13 or 12 semitones above the sample's own pitch at
//   its own rate) spans at most 2n values. Two unaligned loads from the lowest of them give
//   the words of all 2n neighbour pairs (even offsets from the first load, odd ones from the
//   second) and permutes pick each position's word. Larger steps gather each word from
//   memory instead, which is slower.
// The loads read up to 2n + 1 values from the lowest position of a group; the guard values
// after the data (engine/instruments/sample_data.h) keep them inside the allocation, and values
// that no position needs do not reach the result.
#include "engine/synth/interpolation_run.h"

#include "engine/instruments/sample_interpolation.h"
#include "platform/vector_lanes.h"

namespace {

// Positions advance in unsigned arithmetic: the position after the last value of a run may
// pass 2^31 - 1, and is never used.
void interpolatePlain(int16_t* out, const int16_t* data, uint32_t position, uint32_t step,
                      int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        out[k] = interpolateLinear(data, int32_t(position));
        position += step;
    }
}

#if defined(KELVRAN_X86)

// The largest steps at which a group of eight or sixteen positions fits its window.
constexpr int32_t WindowStepLimit = (16 * 4096 - 4096) / 7;
constexpr int32_t WideWindowStepLimit = (32 * 4096 - 4096) / 15;

// Eight 32-bit values (each between -32768 and 32767) to eight 16-bit ones at out.
KELVRAN_AVX2 inline void storePacked(int16_t* out, __m256i values) {
    __m128i packed =
        _mm_packs_epi32(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}

// The interpolated values of eight positions from the neighbour words of each.
KELVRAN_AVX2 inline __m256i interpolateWords(__m256i neighbours, __m256i positions) {
    const __m256i fraction = _mm256_and_si256(positions, _mm256_set1_epi32(0xFFF));
    // Low half 4096 - f, the weight of y0; high half f, the weight of y1.
    const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(4096), fraction),
                                            _mm256_slli_epi32(fraction, 16));
    return _mm256_srai_epi32(_mm256_madd_epi16(neighbours, weights), 12);
}

KELVRAN_AVX2 void interpolateAvx2(int16_t* out, const int16_t* data, uint32_t position,
                                  uint32_t step, int32_t count) {
    // Lane k of a group is at k steps from the group's first position.
    const __m256i offsets =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                           _mm256_set1_epi32(int32_t(step)));
    int32_t k = 0;
    int32_t signedStep = int32_t(step);
    if (signedStep >= -WindowStepLimit && signedStep <= WindowStepLimit) {
        // The lowest position of a group: its first, or its last when the run goes backwards.
        const uint32_t lowestLane = signedStep < 0 ? 7 * step : 0;
        for (; k + 8 <= count; k += 8, position += 8 * step) {
            uint32_t windowStart = (position + lowestLane) & ~0xFFFu;
            const int16_t* window = data + (windowStart >> 12);
            // Positions from the window's first value: 0 to 16 * 4096, same fractions.
            __m256i positions =
                _mm256_add_epi32(_mm256_set1_epi32(int32_t(position - windowStart)), offsets);
            __m256i index = _mm256_srli_epi32(positions, 12);
            __m256i evenWords = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window));
            __m256i oddWords = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 1));
            __m256i pair = _mm256_srli_epi32(index, 1);
            __m256i fromEven = _mm256_permutevar8x32_epi32(evenWords, pair);
            __m256i fromOdd = _mm256_permutevar8x32_epi32(oddWords, pair);
            // The odd indexes take their word from the second load (the sign bit selects).
            __m256i neighbours = _mm256_castps_si256(
                _mm256_blendv_ps(_mm256_castsi256_ps(fromEven), _mm256_castsi256_ps(fromOdd),
                                 _mm256_castsi256_ps(_mm256_slli_epi32(index, 31))));
            storePacked(out + k, interpolateWords(neighbours, positions));
        }
    } else {
        const auto* words = reinterpret_cast<const int*>(data);
        for (; k + 8 <= count; k += 8, position += 8 * step) {
            __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(int32_t(position)), offsets);
            __m256i neighbours =
                _mm256_i32gather_epi32(words, _mm256_srli_epi32(positions, 12), 2);
            storePacked(out + k, interpolateWords(neighbours, positions));
        }
    }
    interpolatePlain(out + k, data, position, step, count - k);
}

// Sixteen positions at a time while the step fits the wide window; the AVX2 version goes on
// with the rest of the run (and with runs of larger steps).
KELVRAN_AVX512 void interpolateAvx512(int16_t* out, const int16_t* data, uint32_t position,
                                      uint32_t step, int32_t count) {
    int32_t k = 0;
    int32_t signedStep = int32_t(step);
    if (signedStep >= -WideWindowStepLimit && signedStep <= WideWindowStepLimit) {
        const __m512i lanes =
            _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m512i offsets = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(int32_t(step)));
        const __m512i fractionBits = _mm512_set1_epi32(0xFFF);
        const __m512i whole = _mm512_set1_epi32(4096);
        const __m512i one = _mm512_set1_epi32(1);
        const uint32_t lowestLane = signedStep < 0 ? 15 * step : 0;
        for (; k + 16 <= count; k += 16, position += 16 * step) {
            uint32_t windowStart = (position + lowestLane) & ~0xFFFu;
            const int16_t* window = data + (windowStart >> 12);
            __m512i positions =
                _mm512_add_epi32(_mm512_set1_epi32(int32_t(position - windowStart)), offsets);
            __m512i index = _mm512_srli_epi32(positions, 12);
            __m512i pair = _mm512_srli_epi32(index, 1);
            __m512i fromEven = _mm512_permutexvar_epi32(pair, _mm512_loadu_si512(window));
            __m512i neighbours = _mm512_mask_permutexvar_epi32(
                fromEven, _mm512_test_epi32_mask(index, one), pair, _mm512_loadu_si512(window + 1));
            __m512i fraction = _mm512_and_si512(positions, fractionBits);
            __m512i weights = _mm512_or_si512(_mm512_sub_epi32(whole, fraction),
                                              _mm512_slli_epi32(fraction, 16));
            __m512i values = _mm512_srai_epi32(_mm512_madd_epi16(neighbours, weights), 12);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                                _mm512_cvtsepi32_epi16(values));
        }
    }
    interpolateAvx2(out + k, data, position, step, count - k);
}

#endif

using RunFunction = void (*)(int16_t*, const int16_t*, uint32_t, uint32_t, int32_t);

const RunFunction runFunction = interpolationRunVersions().back().run;

}  // namespace

std::vector<InterpolationRunVersion> interpolationRunVersions() {
    std::vector<InterpolationRunVersion> versions = {{"plain", interpolatePlain}};
#if defined(KELVRAN_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        versions.push_back({"AVX2", interpolateAvx2});
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl"))
            versions.push_back({"AVX-512", interpolateAvx512});
    }
#endif
    return versions;
}

void interpolateRun(int16_t* out, const int16_t* data, int32_t position, int32_t step,
                    int32_t count) {
    if (count > 0) runFunction(out, data, uint32_t(position), uint32_t(step), count);
}
