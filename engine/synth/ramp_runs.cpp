// The ramp runs in a plain version and, for x86 processors, vector versions for AVX2 and for
// AVX-512, the best of them chosen once when the program starts; all compute every gain and
// product in 32-bit lanes that wrap as the plain code's unsigned arithmetic does, so their
// results are the same bit for bit.
//
// The vector versions work out eight (AVX2) or sixteen (AVX-512) frames' gains at a time (one
// multiply by the weights, an arithmetic shift, an add), then multiply them with the samples;
// for stereo they do so for each side and interleave the two gain vectors to meet the frames'
// values.
#include "engine/synth/ramp_runs.h"

#include <algorithm>

#include "platform/vector_lanes.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

void RampWeights::setLength(int32_t frames) {
    length = std::clamp(frames, 1, MaxLength);
    for (int32_t k = 0; k < length; ++k)
        values[k] = int32_t((int64_t(k + 1) << 16) / length);
    std::fill(values + length, values + MaxLength, 65536);
}

namespace {

// In 32-bit lanes that wrap, as the vector version computes it (the same value as the exact
// one for gains within 0..8191).
inline int32_t rampGain(int32_t start, int32_t delta, int32_t weight) {
    int32_t change = int32_t(uint32_t(delta) * uint32_t(weight)) >> 16;
    return int32_t(uint32_t(start) + uint32_t(change));
}

inline int32_t addProduct(int32_t value, int32_t gain, int16_t sample) {
    return int32_t(uint32_t(value) + uint32_t(gain) * uint32_t(int32_t(sample)));
}

void monoPlain(const int16_t* samples, int32_t* out, int32_t start, int32_t delta,
               const int32_t* weights, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i)
        out[i] = addProduct(out[i], rampGain(start, delta, weights[i]), samples[i]);
}

inline void addPair(const int16_t* samples, int32_t* out, int32_t startLeft, int32_t deltaLeft,
                    int32_t startRight, int32_t deltaRight, const int32_t* weights, int32_t i) {
    out[2 * i] = addProduct(out[2 * i], rampGain(startLeft, deltaLeft, weights[i]), samples[i]);
    out[2 * i + 1] =
        addProduct(out[2 * i + 1], rampGain(startRight, deltaRight, weights[i]), samples[i]);
}

void pairsPlain(const int16_t* samples, int32_t* out, int32_t startLeft, int32_t deltaLeft,
                int32_t startRight, int32_t deltaRight, const int32_t* weights, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i)
        addPair(samples, out, startLeft, deltaLeft, startRight, deltaRight, weights, i);
}

#if defined(KELVRAN_X86)

using namespace vector_lanes;

KELVRAN_AVX2 inline __m256i rampGains(__m256i start, __m256i delta, const int32_t* weights) {
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights));
    return _mm256_add_epi32(start, _mm256_srai_epi32(_mm256_mullo_epi32(delta, w), 16));
}

KELVRAN_AVX2 inline __m128i rampGains(__m128i start, __m128i delta, const int32_t* weights) {
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
    return _mm_add_epi32(start, _mm_srai_epi32(_mm_mullo_epi32(delta, w), 16));
}

// Eight frames at a time, then a group of four (the mixers' runs are mostly one control
// period, 22 frames, long); the last frames by the plain rule.
KELVRAN_AVX2 void monoAvx2(const int16_t* samples, int32_t* out, int32_t start, int32_t delta,
                           const int32_t* weights, int32_t frames) {
    const __m256i starts = _mm256_set1_epi32(start), deltas = _mm256_set1_epi32(delta);
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8)
        addInto(out + i, _mm256_mullo_epi32(eightSamples(samples + i),
                                            rampGains(starts, deltas, weights + i)));
    if (i + 4 <= frames) {
        __m128i gains = rampGains(_mm256_castsi256_si128(starts), _mm256_castsi256_si128(deltas),
                                  weights + i);
        addInto(out + i, _mm_mullo_epi32(fourSamples(samples + i), gains));
        i += 4;
    }
    monoPlain(samples + i, out + i, start, delta, weights + i, frames - i);
}

// Four stereo frames, each side's starts and changes in every lane.
KELVRAN_AVX2 inline void addFourPairs(const int16_t* samples, int32_t* out, __m128i startsLeft,
                                      __m128i deltasLeft, __m128i startsRight,
                                      __m128i deltasRight, const int32_t* weights) {
    __m128i left = rampGains(startsLeft, deltasLeft, weights);
    __m128i right = rampGains(startsRight, deltasRight, weights);
    __m128i four = fourSamples(samples);
    addInto(out, _mm_mullo_epi32(_mm_unpacklo_epi32(four, four), _mm_unpacklo_epi32(left, right)));
    addInto(out + 4,
            _mm_mullo_epi32(_mm_unpackhi_epi32(four, four), _mm_unpackhi_epi32(left, right)));
}

// Runs of fewer than eight frames (a whole control period at 8000 Hz is four): without the
// set-up of the wider groups, which costs such a run more than its arithmetic.
[[gnu::noinline]] KELVRAN_AVX2 void shortPairsAvx2(const int16_t* samples, int32_t* out,
                                                  int32_t startLeft, int32_t deltaLeft,
                                                  int32_t startRight, int32_t deltaRight,
                                                  const int32_t* weights, int32_t frames) {
    int32_t i = 0;
    if (frames >= 4) {
        addFourPairs(samples, out, _mm_set1_epi32(startLeft), _mm_set1_epi32(deltaLeft),
                     _mm_set1_epi32(startRight), _mm_set1_epi32(deltaRight), weights);
        i = 4;
    }
    // Up to three frames are left, one at a time (a loop here would be vectorised, and its
    // set-up is what this function leaves out).
    if (i < frames) addPair(samples, out, startLeft, deltaLeft, startRight, deltaRight, weights, i++);
    if (i < frames) addPair(samples, out, startLeft, deltaLeft, startRight, deltaRight, weights, i++);
    if (i < frames) addPair(samples, out, startLeft, deltaLeft, startRight, deltaRight, weights, i);
}

[[gnu::noinline]] KELVRAN_AVX2 void widePairsAvx2(const int16_t* samples, int32_t* out,
                                                 int32_t startLeft, int32_t deltaLeft,
                                                 int32_t startRight, int32_t deltaRight,
                                                 const int32_t* weights, int32_t frames) {
    const __m256i startsLeft = _mm256_set1_epi32(startLeft);
    const __m256i deltasLeft = _mm256_set1_epi32(deltaLeft);
    const __m256i startsRight = _mm256_set1_epi32(startRight);
    const __m256i deltasRight = _mm256_set1_epi32(deltaRight);
    const __m256i firstFour = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i lastFour = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        __m256i left = rampGains(startsLeft, deltasLeft, weights + i);
        __m256i right = rampGains(startsRight, deltasRight, weights + i);
        // (l0 r0 l1 r1 | l4 r4 l5 r5) and (l2 r2 l3 r3 | l6 r6 l7 r7), in frame order.
        __m256i low = _mm256_unpacklo_epi32(left, right);
        __m256i high = _mm256_unpackhi_epi32(left, right);
        __m256i gainsFirst = _mm256_permute2x128_si256(low, high, 0x20);
        __m256i gainsLast = _mm256_permute2x128_si256(low, high, 0x31);
        __m256i eight = eightSamples(samples + i);
        addInto(out + 2 * i,
                _mm256_mullo_epi32(_mm256_permutevar8x32_epi32(eight, firstFour), gainsFirst));
        addInto(out + 2 * i + 8,
                _mm256_mullo_epi32(_mm256_permutevar8x32_epi32(eight, lastFour), gainsLast));
    }
    if (i + 4 <= frames) {
        addFourPairs(samples + i, out + 2 * i, _mm256_castsi256_si128(startsLeft),
                     _mm256_castsi256_si128(deltasLeft), _mm256_castsi256_si128(startsRight),
                     _mm256_castsi256_si128(deltasRight), weights + i);
        i += 4;
    }
    pairsPlain(samples + i, out + 2 * i, startLeft, deltaLeft, startRight, deltaRight,
               weights + i, frames - i);
}

// The short runs and the others apart, so that a short run does not pay for the set-up
// (saved registers, an aligned stack) of the wide one.
KELVRAN_AVX2 void pairsAvx2(const int16_t* samples, int32_t* out, int32_t startLeft,
                            int32_t deltaLeft, int32_t startRight, int32_t deltaRight,
                            const int32_t* weights, int32_t frames) {
    if (frames < 8)
        shortPairsAvx2(samples, out, startLeft, deltaLeft, startRight, deltaRight, weights,
                       frames);
    else
        widePairsAvx2(samples, out, startLeft, deltaLeft, startRight, deltaRight, weights,
                      frames);
}

KELVRAN_AVX512 inline __m512i rampGains(__m512i start, __m512i delta, const int32_t* weights) {
    __m512i w = _mm512_loadu_si512(weights);
    return _mm512_add_epi32(start, _mm512_srai_epi32(_mm512_mullo_epi32(delta, w), 16));
}

// Sixteen frames at a time; the rest of the run (fewer than sixteen frames) goes to the AVX2
// version, as in the constant runs (a masked last group measured slower on runs of one
// control period), and so do runs shorter than WideRunFrames whole: on runs of one control
// period (22 frames) a group of sixteen and the AVX2 version's end of the run measured slower
// than the AVX2 version alone.
constexpr int32_t WideRunFrames = 32;

KELVRAN_AVX512 void monoAvx512(const int16_t* samples, int32_t* out, int32_t start,
                               int32_t delta, const int32_t* weights, int32_t frames) {
    const __m512i starts = _mm512_set1_epi32(start), deltas = _mm512_set1_epi32(delta);
    int32_t i = 0;
    for (; frames >= WideRunFrames && i + 16 <= frames; i += 16)
        addInto(out + i, _mm512_mullo_epi32(sixteenSamples(samples + i),
                                            rampGains(starts, deltas, weights + i)));
    monoAvx2(samples + i, out + i, start, delta, weights + i, frames - i);
}

KELVRAN_AVX512 void pairsAvx512(const int16_t* samples, int32_t* out, int32_t startLeft,
                                int32_t deltaLeft, int32_t startRight, int32_t deltaRight,
                                const int32_t* weights, int32_t frames) {
    if (frames < 8) {
        shortPairsAvx2(samples, out, startLeft, deltaLeft, startRight, deltaRight, weights,
                       frames);
        return;
    }
    const __m512i startsLeft = _mm512_set1_epi32(startLeft);
    const __m512i deltasLeft = _mm512_set1_epi32(deltaLeft);
    const __m512i startsRight = _mm512_set1_epi32(startRight);
    const __m512i deltasRight = _mm512_set1_epi32(deltaRight);
    // Sample k twice, for frames 0..7 and 8..15; left and right gains interleaved in frame
    // order (an index of 16 or more picks from the right gains).
    const __m512i firstEight =
        _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i lastEight =
        _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    const __m512i firstPairs =
        _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i lastPairs =
        _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    int32_t i = 0;
    for (; frames >= WideRunFrames && i + 16 <= frames; i += 16) {
        __m512i left = rampGains(startsLeft, deltasLeft, weights + i);
        __m512i right = rampGains(startsRight, deltasRight, weights + i);
        __m512i sixteen = sixteenSamples(samples + i);
        addInto(out + 2 * i,
                _mm512_mullo_epi32(_mm512_permutexvar_epi32(firstEight, sixteen),
                                   _mm512_permutex2var_epi32(left, firstPairs, right)));
        addInto(out + 2 * i + 16,
                _mm512_mullo_epi32(_mm512_permutexvar_epi32(lastEight, sixteen),
                                   _mm512_permutex2var_epi32(left, lastPairs, right)));
    }
    pairsAvx2(samples + i, out + 2 * i, startLeft, deltaLeft, startRight, deltaRight,
              weights + i, frames - i);
}

#endif

const RampRunVersion runFunctions = rampRunVersions().back();

}  // namespace

std::vector<RampRunVersion> rampRunVersions() {
    std::vector<RampRunVersion> versions = {{"plain", monoPlain, pairsPlain}};
#if defined(KELVRAN_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        versions.push_back({"AVX2", monoAvx2, pairsAvx2});
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl"))
            versions.push_back({"AVX-512", monoAvx512, pairsAvx512});
    }
#endif
    return versions;
}

void addRampMono(const int16_t* samples, int32_t* out, int32_t start, int32_t delta,
                 const int32_t* weights, int32_t frames) {
    runFunctions.mono(samples, out, start, delta, weights, frames);
}

void addRampPairs(const int16_t* samples, int32_t* out, int32_t startLeft, int32_t deltaLeft,
                  int32_t startRight, int32_t deltaRight, const int32_t* weights,
                  int32_t frames) {
    runFunctions.pairs(samples, out, startLeft, deltaLeft, startRight, deltaRight, weights,
                       frames);
}
