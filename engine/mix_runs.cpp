// The mixers' runs in a plain version and, for x86 processors with AVX2, a vector version
// chosen once when the program starts. Both multiply and add in 32-bit lanes that wrap
// modulo 2^32 exactly as the plain code's unsigned arithmetic does, so their results are the
// same bit for bit.
//
// The vector version takes eight samples at a time, widens them to 32 bits, and for stereo
// doubles each one (s0 s0 s1 s1 ...) to meet a gain vector (left right left right ...). A
// one-sided run is a stereo run whose other gain is 0: adding 0 leaves the other side as it
// is. Its groups stop one frame short of the end, so that the last value of the other side
// they touch is still inside the run.
#include "engine/mix_runs.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELVRAN_X86 1
#endif

// At -O2 GCC vectorises only loops whose trip count it knows; these runs have any length, and
// the plain versions are the whole mixing on processors without AVX2.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {

inline int32_t addProduct(int32_t value, int32_t gain, int16_t sample) {
    return int32_t(uint32_t(value) + uint32_t(gain) * uint32_t(int32_t(sample)));
}

void monoPlain(const int16_t* samples, int32_t* out, int32_t gain, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) out[i] = addProduct(out[i], gain, samples[i]);
}

void pairsPlain(const int16_t* samples, int32_t* out, int32_t left, int32_t right,
                int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        out[2 * i] = addProduct(out[2 * i], left, samples[i]);
        out[2 * i + 1] = addProduct(out[2 * i + 1], right, samples[i]);
    }
}

void oneSidePlain(const int16_t* samples, int32_t* out, int32_t gain, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) out[2 * i] = addProduct(out[2 * i], gain, samples[i]);
}

#if defined(KELVRAN_X86)

#define KELVRAN_AVX2 __attribute__((target("avx2")))

KELVRAN_AVX2 inline __m256i eightSamples(const int16_t* samples) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
}

KELVRAN_AVX2 inline void addInto(int32_t* out, __m256i products) {
    auto* at = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), products));
}

KELVRAN_AVX2 void monoAvx2(const int16_t* samples, int32_t* out, int32_t gain, int32_t frames) {
    const __m256i gains = _mm256_set1_epi32(gain);
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8)
        addInto(out + i, _mm256_mullo_epi32(eightSamples(samples + i), gains));
    monoPlain(samples + i, out + i, gain, frames - i);
}

// Adds as many whole groups of eight stereo frames as fit in `groupFrames` frames; returns the
// number of frames done.
KELVRAN_AVX2 inline int32_t pairGroups(const int16_t* samples, int32_t* out, int32_t left,
                                       int32_t right, int32_t groupFrames) {
    const __m256i gains = _mm256_setr_epi32(left, right, left, right, left, right, left, right);
    const __m256i firstFour = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i lastFour = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    int32_t i = 0;
    for (; i + 8 <= groupFrames; i += 8) {
        __m256i eight = eightSamples(samples + i);
        addInto(out + 2 * i, _mm256_mullo_epi32(_mm256_permutevar8x32_epi32(eight, firstFour), gains));
        addInto(out + 2 * i + 8,
                _mm256_mullo_epi32(_mm256_permutevar8x32_epi32(eight, lastFour), gains));
    }
    return i;
}

KELVRAN_AVX2 void pairsAvx2(const int16_t* samples, int32_t* out, int32_t left, int32_t right,
                            int32_t frames) {
    int32_t i = pairGroups(samples, out, left, right, frames);
    pairsPlain(samples + i, out + 2 * i, left, right, frames - i);
}

KELVRAN_AVX2 void oneSideAvx2(const int16_t* samples, int32_t* out, int32_t gain,
                              int32_t frames) {
    int32_t i = pairGroups(samples, out, gain, 0, frames - 1);
    oneSidePlain(samples + i, out + 2 * i, gain, frames - i);
}

#endif

struct RunFunctions {
    void (*mono)(const int16_t*, int32_t*, int32_t, int32_t);
    void (*pairs)(const int16_t*, int32_t*, int32_t, int32_t, int32_t);
    void (*oneSide)(const int16_t*, int32_t*, int32_t, int32_t);
};

RunFunctions bestRunFunctions() {
#if defined(KELVRAN_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return {monoAvx2, pairsAvx2, oneSideAvx2};
#endif
    return {monoPlain, pairsPlain, oneSidePlain};
}

const RunFunctions runFunctions = bestRunFunctions();

}  // namespace

void addRunMono(const int16_t* samples, int32_t* out, int32_t gain, int32_t frames) {
    runFunctions.mono(samples, out, gain, frames);
}

void addRunPairs(const int16_t* samples, int32_t* out, int32_t left, int32_t right,
                 int32_t frames) {
    runFunctions.pairs(samples, out, left, right, frames);
}

void addRunOneSide(const int16_t* samples, int32_t* out, int32_t gain, int32_t frames) {
    runFunctions.oneSide(samples, out, gain, frames);
}
