// The large steps in registers, for x86 processors with AVX-512. A group of eight positions at
// a step of at most 9 values spans at most 64 values from the lowest of them. As in the
// windows of interpolateRun (interpolation_run.cpp), the neighbours data[i] and data[i + 1]
// of a position read as one 32-bit word at data + i: the words at even offsets come from two
// 64-byte loads at the window's start and 32 values on, those at odd offsets from two loads
// one value later, and a two-register permute picks each position's word from the pair. The
// interpolation is the same multiply-add of 16-bit pairs.
//
// The loads reach 64 values past the lowest position of a group, further than the guard after
// the data (sample_data.h) reaches past the last position a run may have. So the groups run
// only while their window lies 31 values or more below the run's highest position; the
// values after them are interpolateRun's.
#include "engine/synth/wide_step_run.h"

#include <algorithm>

#include "engine/synth/interpolation_run.h"

#if defined(__x86_64__) && defined(__GNUC__)
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#define KELVRAN_WIDE_STEPS 1
#endif

namespace {

#if defined(KELVRAN_WIDE_STEPS)

#define KELVRAN_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

// Values from a group's window start that its loads reach, beyond the first.
constexpr int64_t WindowReach = 64;
// What the guard covers past a run's highest position, beyond the value there.
constexpr int64_t GuardReach = 33;

KELVRAN_AVX512 int32_t wideGroups(int16_t* out, const int16_t* data, uint32_t position,
                                  uint32_t step, int32_t count) {
    const int32_t signedStep = int32_t(step);
    // The highest value index any position of the run has, and the last window start that
    // keeps a group's loads inside the guard.
    const int64_t lastPosition = int64_t(position) + int64_t(count - 1) * signedStep;
    const int64_t highest = std::max<int64_t>(position, lastPosition) >> 12;
    const int64_t lastWindow = highest + GuardReach - WindowReach;
    const __m256i offsets = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                               _mm256_set1_epi32(signedStep));
    const uint32_t lowestLane = signedStep < 0 ? 7 * step : 0;
    int32_t k = 0;
    for (; k + 8 <= count; k += 8, position += 8 * step) {
        uint32_t windowStart = (position + lowestLane) & ~0xFFFu;
        if (int64_t(windowStart >> 12) > lastWindow) break;
        const int16_t* window = data + (windowStart >> 12);
        __m256i positions =
            _mm256_add_epi32(_mm256_set1_epi32(int32_t(position - windowStart)), offsets);
        __m256i index = _mm256_srli_epi32(positions, 12);
        __m512i pair = _mm512_zextsi256_si512(_mm256_srli_epi32(index, 1));
        __m512i evenWords = _mm512_permutex2var_epi32(_mm512_loadu_si512(window), pair,
                                                      _mm512_loadu_si512(window + 32));
        __m512i oddWords = _mm512_permutex2var_epi32(_mm512_loadu_si512(window + 1), pair,
                                                     _mm512_loadu_si512(window + 33));
        __m256i neighbours = _mm256_mask_blend_epi32(
            _mm256_test_epi32_mask(index, _mm256_set1_epi32(1)),
            _mm512_castsi512_si256(evenWords), _mm512_castsi512_si256(oddWords));
        __m256i fraction = _mm256_and_si256(positions, _mm256_set1_epi32(0xFFF));
        __m256i weights = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(4096), fraction),
                                          _mm256_slli_epi32(fraction, 16));
        __m256i values = _mm256_srai_epi32(_mm256_madd_epi16(neighbours, weights), 12);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm256_cvtsepi32_epi16(values));
    }
    return k;
}

bool haveAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
}

const bool inRegisters = haveAvx512();

#else

constexpr bool inRegisters = false;

#endif

}  // namespace

bool wideStepsInRegisters() { return inRegisters; }

void interpolateWideSteps(int16_t* out, const int16_t* data, int32_t position, int32_t step,
                          int32_t count) {
    int32_t done = 0;
#if defined(KELVRAN_WIDE_STEPS)
    int32_t magnitude = step < 0 ? -step : step;
    if (inRegisters && magnitude >= WideStepLow && magnitude <= WideStepHigh && count >= 8)
        done = wideGroups(out, data, uint32_t(position), uint32_t(step), count);
#endif
    interpolateRun(out + done, data, int32_t(uint32_t(position) + uint32_t(done) * uint32_t(step)),
                   step, count - done);
}
