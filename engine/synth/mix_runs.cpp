// The mixers' runs in a plain version and, for x86 processors, vector versions for AVX2 and
// for AVX-512, the best of them chosen once when the program starts. All multiply and add in
// 32-bit lanes that wrap modulo 2^32 exactly as the plain code's unsigned arithmetic does, so
// their results are the same bit for bit.
//
// The vector version takes eight samples at a time, widens them to 32 bits, and for stereo
// doubles each one (s0 s0 s1 s1 ...) to meet a gain vector (left right left right ...). A
// one-sided run is a stereo run whose other gain is 0: adding 0 leaves the other side as it
// is. Its groups stop one frame short of the end, so that the last value of the other side
// they touch is still inside the run.
//
// The AVX-512 version takes sixteen samples at a time and leaves the rest of a run (fewer
// than sixteen frames) to the AVX2 version's groups: ending with one masked group instead
// measured twice as slow on runs of one control period (22 frames) on this project's machines.
// Short runs go to the AVX2 version whole (WideRunFrames).
#include "engine/synth/mix_runs.h"

#include "platform/vector_lanes.h"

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

using namespace vector_lanes;

// The mixers mostly run 22 frames at a time (one control period), so the end of a run matters
// as much as its middle: after the groups of eight, the vector versions take one group each
// of four, two and one frames, as far as the run goes, instead of a plain loop.

// Two samples widened in the low lanes (the others 0), or one.
KELVRAN_AVX2 inline __m128i twoSamples(const int16_t* samples) {
    int32_t two;
    __builtin_memcpy(&two, samples, sizeof two);
    return _mm_cvtepi16_epi32(_mm_cvtsi32_si128(two));
}

KELVRAN_AVX2 inline __m128i oneSample(const int16_t* samples) {
    return _mm_cvtsi32_si128(samples[0]);
}

// Each of four samples twice (s0 s0 s1 s1 ...), those the permutation picks.
KELVRAN_AVX2 inline __m256i doubled(__m256i samples, __m256i pick) {
    return _mm256_permutevar8x32_epi32(samples, pick);
}

// Two 32-bit values only.
KELVRAN_AVX2 inline void addIntoTwo(int32_t* out, __m128i products) {
    auto* at = reinterpret_cast<__m128i*>(out);
    _mm_storel_epi64(at, _mm_add_epi32(_mm_loadl_epi64(at), products));
}

KELVRAN_AVX2 void monoAvx2(const int16_t* samples, int32_t* out, int32_t gain, int32_t frames) {
    const __m256i gains = _mm256_set1_epi32(gain);
    const __m128i gains4 = _mm256_castsi256_si128(gains);
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8)
        addInto(out + i, _mm256_mullo_epi32(eightSamples(samples + i), gains));
    if (i + 4 <= frames) {
        addInto(out + i, _mm_mullo_epi32(fourSamples(samples + i), gains4));
        i += 4;
    }
    if (i + 2 <= frames) {
        addIntoTwo(out + i, _mm_mullo_epi32(twoSamples(samples + i), gains4));
        i += 2;
    }
    if (i < frames) out[i] = addProduct(out[i], gain, samples[i]);
}

// Stereo frames with the gain pair (left, right). For a one-sided run the groups stop one
// frame short of the end (they reach the other side's value after each frame), and the
// frames they leave, one or two, are added one value at a time.
template <bool oneSide>
KELVRAN_AVX2 inline void addStereoRun(const int16_t* samples, int32_t* out, int32_t left,
                                      int32_t right, int32_t frames) {
    const __m256i gains = _mm256_setr_epi32(left, right, left, right, left, right, left, right);
    const __m128i gains4 = _mm256_castsi256_si128(gains);
    const __m256i firstFour = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i lastFour = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    const int32_t groupFrames = oneSide ? frames - 1 : frames;
    int32_t i = 0;
    for (; i + 8 <= groupFrames; i += 8) {
        __m256i eight = eightSamples(samples + i);
        addInto(out + 2 * i, _mm256_mullo_epi32(doubled(eight, firstFour), gains));
        addInto(out + 2 * i + 8, _mm256_mullo_epi32(doubled(eight, lastFour), gains));
    }
    if (i + 4 <= groupFrames) {
        __m256i four = _mm256_castsi128_si256(fourSamples(samples + i));
        addInto(out + 2 * i, _mm256_mullo_epi32(doubled(four, firstFour), gains));
        i += 4;
    }
    if (i + 2 <= groupFrames) {
        __m128i two = twoSamples(samples + i);
        addInto(out + 2 * i, _mm_mullo_epi32(_mm_unpacklo_epi32(two, two), gains4));
        i += 2;
    }
    if (oneSide) {
        if (i < frames) out[2 * i] = addProduct(out[2 * i], left, samples[i]), ++i;
        if (i < frames) out[2 * i] = addProduct(out[2 * i], left, samples[i]);
    } else if (i < frames) {
        __m128i one = _mm_shuffle_epi32(oneSample(samples + i), 0);
        addIntoTwo(out + 2 * i, _mm_mullo_epi32(one, gains4));
    }
}

KELVRAN_AVX2 void pairsAvx2(const int16_t* samples, int32_t* out, int32_t left, int32_t right,
                            int32_t frames) {
    addStereoRun<false>(samples, out, left, right, frames);
}

KELVRAN_AVX2 void oneSideAvx2(const int16_t* samples, int32_t* out, int32_t gain,
                              int32_t frames) {
    addStereoRun<true>(samples, out, gain, 0, frames);
}

// Runs shorter than this are left to the AVX2 version whole: on runs of one control period
// (22 frames) a group of sixteen and the AVX2 version's end of the run measured slower than
// the AVX2 version alone.
constexpr int32_t WideRunFrames = 32;

KELVRAN_AVX512 void monoAvx512(const int16_t* samples, int32_t* out, int32_t gain,
                               int32_t frames) {
    const __m512i gains = _mm512_set1_epi32(gain);
    int32_t i = 0;
    if (frames >= WideRunFrames)
        for (; i + 16 <= frames; i += 16)
            addInto(out + i, _mm512_mullo_epi32(sixteenSamples(samples + i), gains));
    monoAvx2(samples + i, out + i, gain, frames - i);
}

// Sixteen stereo frames are two groups of values, each sample twice (s0 s0 s1 s1 ...).
template <bool oneSide>
KELVRAN_AVX512 inline void addStereoRunWide(const int16_t* samples, int32_t* out, int32_t left,
                                            int32_t right, int32_t frames) {
    const __m512i gains = _mm512_setr_epi32(left, right, left, right, left, right, left, right,
                                            left, right, left, right, left, right, left, right);
    const __m512i firstEight =
        _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i lastEight =
        _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    const int32_t groupFrames = oneSide ? frames - 1 : frames;
    int32_t i = 0;
    for (; frames >= WideRunFrames && i + 16 <= groupFrames; i += 16) {
        __m512i sixteen = sixteenSamples(samples + i);
        addInto(out + 2 * i, _mm512_mullo_epi32(_mm512_permutexvar_epi32(firstEight, sixteen), gains));
        addInto(out + 2 * i + 16,
                _mm512_mullo_epi32(_mm512_permutexvar_epi32(lastEight, sixteen), gains));
    }
    addStereoRun<oneSide>(samples + i, out + 2 * i, left, right, frames - i);
}

KELVRAN_AVX512 void pairsAvx512(const int16_t* samples, int32_t* out, int32_t left,
                                int32_t right, int32_t frames) {
    addStereoRunWide<false>(samples, out, left, right, frames);
}

KELVRAN_AVX512 void oneSideAvx512(const int16_t* samples, int32_t* out, int32_t gain,
                                  int32_t frames) {
    addStereoRunWide<true>(samples, out, gain, 0, frames);
}

#endif

const MixRunVersion runFunctions = mixRunVersions().back();

}  // namespace

std::vector<MixRunVersion> mixRunVersions() {
    std::vector<MixRunVersion> versions = {{"plain", monoPlain, pairsPlain, oneSidePlain}};
#if defined(KELVRAN_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        versions.push_back({"AVX2", monoAvx2, pairsAvx2, oneSideAvx2});
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl"))
            versions.push_back({"AVX-512", monoAvx512, pairsAvx512, oneSideAvx512});
    }
#endif
    return versions;
}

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
