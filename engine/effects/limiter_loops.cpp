// The limiter's passes over a block. The vector version gives the plain one's values exactly:
// magnitudes are compared as whole numbers, and `gain` times the largest of them is the
// largest of the products (rounding keeps the order of products by one factor of at least 0);
// the window sums are whole numbers, exact in any order; and each frame's gain and each
// scaled value go through the same operations, one rounding each, in the same order (no fused
// multiply-add).
//
// The vector version reads the block twice at most: once for the group peaks, once to scale
// it, with each frame's gain taken from the group sums on the way (the plain version writes
// the sums and the gains of every frame first). With a gain of 1, stretches of eight frames
// whose windows hold no cut are left as they are: their gain is exactly 1, and a value past
// the ceiling always cuts its own window, so clamping would not change them either.
#include "engine/effects/limiter_loops.h"

#include <algorithm>
#include <cmath>

#include "engine/effects/peak_limiter.h"
#include "engine/effects/vector_versions.h"
#include "platform/vector_lanes.h"

// The compiler would otherwise fuse a product and a sum of the gain formula into one operation
// with one rounding where AVX-512 brings fused multiply-adds.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

// A cut on its way back this small is none: the step is below half a 16-bit step for any
// value within full scale, and the values are exact again 0.9 s after the deepest cut.
constexpr double SmallestCut = 0x1p-16;

inline uint32_t magnitude(int32_t value) {
    return value < 0 ? 0u - uint32_t(value) : uint32_t(value);
}

EFFECTS_VECTOR_VERSIONS double largestMagnitudePlain(const int32_t* values, int32_t count) {
    int32_t highest = 0, lowest = 0;
    for (int32_t i = 0; i < count; ++i) {
        highest = std::max(highest, values[i]);
        lowest = std::min(lowest, values[i]);
    }
    return std::max(double(highest), -double(lowest));
}

EFFECTS_VECTOR_VERSIONS void groupPeaksPlain(const int32_t* values, int32_t channels,
                                             int32_t frames, double gain, double* peaks) {
    for (int32_t g = 0; 4 * g < frames; ++g) {
        uint32_t highest = 0;
        const int32_t end = std::min(4 * g + 4, frames) * channels;
        for (int32_t i = 4 * g * channels; i < end; ++i)
            highest = std::max(highest, magnitude(values[i]));
        peaks[g] = gain * double(highest);
    }
}

// The highest peaks of the windows come from those of spans that double in length, in place,
// and two overlapping spans for each window: a few passes instead of one per group of the
// window, and the same maxima. A peak of 0 gives an infinite quotient, and a cut of 0 too.
EFFECTS_VECTOR_VERSIONS void windowCutsPlain(double* groupPeaks, int32_t groups, int32_t width,
                                             double* cuts) {
    const int32_t count = groups + width - 1;
    // groupPeaks[g] becomes the highest peak of the `span` groups from g on.
    int32_t span = 1;
    for (; 2 * span <= width; span *= 2)
        for (int32_t g = 0; g + 2 * span <= count; ++g)
            groupPeaks[g] = std::max(groupPeaks[g], groupPeaks[g + span]);
    const int32_t rest = width - span;
    for (int32_t g = 0; g < groups; ++g) cuts[g] = std::max(groupPeaks[g], groupPeaks[g + rest]);
    const double ceiling = PeakLimiter::Ceiling;
    for (int32_t g = 0; g < groups; ++g) cuts[g] = std::max(0.0, 1.0 - ceiling / cuts[g]);
}

// A cut after the release has let it fall for the groups that `factor` stands for.
inline double released(double cut, double factor) {
    double next = cut * factor;
    return next < SmallestCut ? 0.0 : next;
}

void holdCutsPlain(double* cuts, int32_t count, double& last, const double* powers) {
    const double k = powers[0], k2 = powers[1], k3 = powers[2], k4 = powers[3];
    double before = last;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        double a0 = cuts[i], a1 = cuts[i + 1], a2 = cuts[i + 2], a3 = cuts[i + 3];
        double t1 = std::max(a1, released(a0, k));
        double t2 = std::max(a2, released(a1, k));
        double t3 = std::max(a3, released(a2, k));
        double u2 = std::max(t2, released(a0, k2));
        double u3 = std::max(t3, released(t1, k2));
        cuts[i] = std::max(a0, released(before, k));
        cuts[i + 1] = std::max(t1, released(before, k2));
        cuts[i + 2] = std::max(u2, released(before, k3));
        cuts[i + 3] = before = std::max(u3, released(before, k4));
    }
    for (; i < count; ++i) cuts[i] = before = std::max(cuts[i], released(before, k));
    last = before;
}

// The sums are exact, so they are added four groups at a time instead of in one long chain.
EFFECTS_VECTOR_VERSIONS void sumGainsPlain(const double* cuts, int32_t groups, double* each,
                                           double* groupSums) {
    for (int32_t g = 0; g < groups; ++g)
        each[g] = std::trunc((1.0 - cuts[g]) * LimiterGainUnit);
    each[groups] = 0.0;
    double total = 0.0;
    groupSums[0] = 0.0;
    int32_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        double s1 = 4.0 * each[g], s2 = s1 + 4.0 * each[g + 1], s3 = s2 + 4.0 * each[g + 2],
               s4 = s3 + 4.0 * each[g + 3];
        groupSums[g + 1] = total + s1;
        groupSums[g + 2] = total + s2;
        groupSums[g + 3] = total + s3;
        groupSums[g + 4] = total += s4;
    }
    for (; g < groups; ++g) groupSums[g + 1] = groupSums[g] + 4.0 * each[g];
}

// The sum of the gains of the frames before frame x.
inline double sumBefore(const LimiterGainSums& sums, int32_t x) {
    return sums.groupSums[x >> 2] + (x & 3) * sums.each[x >> 2];
}

EFFECTS_VECTOR_VERSIONS void applyGainsPlain(int32_t* values, int32_t channels, int32_t frames,
                                             const LimiterGainSums& sums, double gain,
                                             const LimiterScratch& scratch) {
    // frameSums[i] is the sum before frame i of the first window, so that frame i's window
    // is frameSums[i + width] - frameSums[i].
    const int32_t width = sums.width, first = sums.windowEnd - width;
    double* frameSums = scratch.frameSums;
    double* frameGains = scratch.frameGains;
    for (int32_t i = 0; i < frames + width; ++i) frameSums[i] = sumBefore(sums, first + i);

    const double fullWindow = double(width) * LimiterGainUnit;
    const double perUnit = 1.0 / fullWindow;
    for (int32_t i = 0; i < frames; ++i)
        frameGains[i] =
            gain * (1.0 - (fullWindow - (frameSums[i + width] - frameSums[i])) * perUnit);
    // The conversion truncates toward zero.
    const double ceiling = PeakLimiter::Ceiling;
    if (channels == 1) {
        for (int32_t i = 0; i < frames; ++i) {
            double limited = double(values[i]) * frameGains[i];
            values[i] = int32_t(std::min(std::max(limited, -ceiling), ceiling));
        }
    } else {
        for (int32_t i = 0; i < frames; ++i) {
            double left = double(values[2 * i]) * frameGains[i];
            double right = double(values[2 * i + 1]) * frameGains[i];
            values[2 * i] = int32_t(std::min(std::max(left, -ceiling), ceiling));
            values[2 * i + 1] = int32_t(std::min(std::max(right, -ceiling), ceiling));
        }
    }
}

constexpr PeakLimiterLoops plainLoops = {"plain",       largestMagnitudePlain, groupPeaksPlain,
                                         windowCutsPlain, holdCutsPlain,         sumGainsPlain,
                                         applyGainsPlain};

#if defined(KELVRAN_X86)

// GCC 12 takes the undefined vectors that some AVX-512 intrinsics start from for uninitialised
// values of ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

KELVRAN_AVX512 double largestMagnitudeAvx512(const int32_t* values, int32_t count) {
    __m512i a = _mm512_setzero_si512(), b = _mm512_setzero_si512();
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        a = _mm512_max_epu32(a, _mm512_abs_epi32(_mm512_loadu_si512(values + i)));
        b = _mm512_max_epu32(b, _mm512_abs_epi32(_mm512_loadu_si512(values + i + 16)));
    }
    for (; i < count; i += 16) {
        __mmask16 inside = count - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (count - i)) - 1);
        a = _mm512_max_epu32(a, _mm512_abs_epi32(_mm512_maskz_loadu_epi32(inside, values + i)));
    }
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, _mm512_max_epu32(a, b));
    return double(*std::max_element(lanes, lanes + 16));
}

// Lane 4q + k: the largest of the four lanes of quarter q (128 bits) of v_k.
KELVRAN_AVX512 inline __m512i quarterMaxima(__m512i v0, __m512i v1, __m512i v2, __m512i v3) {
    __m512i a = _mm512_max_epu32(_mm512_unpacklo_epi32(v0, v1), _mm512_unpackhi_epi32(v0, v1));
    __m512i b = _mm512_max_epu32(_mm512_unpacklo_epi32(v2, v3), _mm512_unpackhi_epi32(v2, v3));
    return _mm512_max_epu32(_mm512_unpacklo_epi64(a, b), _mm512_unpackhi_epi64(a, b));
}

KELVRAN_AVX512 inline __m512i magnitudes(const int32_t* values) {
    return _mm512_abs_epi32(_mm512_loadu_si512(values));
}

// 64 values at a time: 32 stereo frames (eight groups) or 64 mono frames (sixteen groups).
KELVRAN_AVX512 void groupPeaksAvx512(const int32_t* values, int32_t channels, int32_t frames,
                                     double gain, double* peaks) {
    const __m512d scale = _mm512_set1_pd(gain);
    const int32_t step = 64 / channels;
    int32_t f = 0;
    if (channels == 2) {
        // A group is two quarters of a vector; its maximum lands in lanes k and 8 + k.
        const __m512i order = _mm512_setr_epi32(0, 8, 1, 9, 2, 10, 3, 11, 0, 0, 0, 0, 0, 0, 0, 0);
        for (; f + step <= frames; f += step) {
            const int32_t* v = values + 2 * f;
            __m512i q = quarterMaxima(magnitudes(v), magnitudes(v + 16), magnitudes(v + 32),
                                      magnitudes(v + 48));
            __m512i g = _mm512_max_epu32(q, _mm512_shuffle_i32x4(q, q, _MM_SHUFFLE(2, 3, 0, 1)));
            __m256i ordered = _mm512_castsi512_si256(_mm512_permutexvar_epi32(order, g));
            _mm512_storeu_pd(peaks + f / 4, _mm512_mul_pd(scale, _mm512_cvtepu32_pd(ordered)));
        }
    } else {
        // A group is a quarter of a vector.
        const __m512i order =
            _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        for (; f + step <= frames; f += step) {
            const int32_t* v = values + f;
            __m512i g = _mm512_permutexvar_epi32(
                order, quarterMaxima(magnitudes(v), magnitudes(v + 16), magnitudes(v + 32),
                                     magnitudes(v + 48)));
            double* out = peaks + f / 4;
            _mm512_storeu_pd(out,
                             _mm512_mul_pd(scale, _mm512_cvtepu32_pd(_mm512_castsi512_si256(g))));
            _mm512_storeu_pd(out + 8, _mm512_mul_pd(scale, _mm512_cvtepu32_pd(
                                                               _mm512_extracti64x4_epi64(g, 1))));
        }
    }
    groupPeaksPlain(values + channels * f, channels, frames - f, gain, peaks + f / 4);
}

// Windows whose groups are all within the ceiling (most, even in loud music) are no cut, and
// take no division.
KELVRAN_AVX512 void windowCutsAvx512(double* groupPeaks, int32_t groups, int32_t width,
                                     double* cuts) {
    const int32_t count = groups + width - 1;
    int32_t span = 1;
    for (; 2 * span <= width; span *= 2) {
        const int32_t end = count - 2 * span + 1;
        int32_t g = 0;
        for (; g + 8 <= end; g += 8)
            _mm512_storeu_pd(groupPeaks + g, _mm512_max_pd(_mm512_loadu_pd(groupPeaks + g),
                                                           _mm512_loadu_pd(groupPeaks + g + span)));
        for (; g < end; ++g) groupPeaks[g] = std::max(groupPeaks[g], groupPeaks[g + span]);
    }
    const int32_t rest = width - span;
    const __m512d ceiling = _mm512_set1_pd(PeakLimiter::Ceiling), one = _mm512_set1_pd(1.0),
                  zero = _mm512_setzero_pd();
    int32_t g = 0;
    for (; g + 8 <= groups; g += 8) {
        __m512d peak = _mm512_max_pd(_mm512_loadu_pd(groupPeaks + g),
                                     _mm512_loadu_pd(groupPeaks + g + rest));
        __m512d cut = zero;
        if (_mm512_cmp_pd_mask(peak, ceiling, _CMP_GT_OQ))
            cut = _mm512_max_pd(_mm512_sub_pd(one, _mm512_div_pd(ceiling, peak)), zero);
        _mm512_storeu_pd(cuts + g, cut);
    }
    for (; g < groups; ++g) {
        const double peak = std::max(groupPeaks[g], groupPeaks[g + rest]);
        cuts[g] = std::max(0.0, 1.0 - PeakLimiter::Ceiling / peak);
    }
}

// Cuts released below the smallest are 0 (NaN stays, as in the plain version's comparison).
KELVRAN_AVX512 inline __m256d releasedFour(__m256d cuts, __m256d factors) {
    __m256d next = _mm256_mul_pd(cuts, factors);
    return _mm256_and_pd(next, _mm256_cmp_pd(next, _mm256_set1_pd(SmallestCut), _CMP_NLT_UQ));
}

// Four groups as one vector: the cuts held within them, in two steps of one and two groups,
// then the cut before them released into each. Only the last of them goes on to the next four,
// and that chain is cut short: it carries the last cut held without the smallest cut's
// threshold (a product and a maximum). The carried cut is then either the true one or, like
// the true one, below the smallest cut, so that it and its powers release into 0 alike: every
// cut written is the same, and so is the last one, which is taken from them.
KELVRAN_AVX512 void holdCutsAvx512(double* cuts, int32_t count, double& last,
                                   const double* powers) {
    const __m256d k = _mm256_set1_pd(powers[0]), k2 = _mm256_set1_pd(powers[1]),
                  k4 = _mm256_set1_pd(powers[3]), eachPower = _mm256_loadu_pd(powers);
    const __m256i byOne = _mm256_setr_epi64x(0, 0, 1, 2), byTwo = _mm256_setr_epi64x(0, 0, 0, 1);
    __m256d before = _mm256_set1_pd(last);
    double b = last;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m256d a = _mm256_loadu_pd(cuts + i);
        __m256d t = _mm256_max_pd(releasedFour(_mm256_maskz_permutexvar_pd(0xE, byOne, a), k), a);
        __m256d u = _mm256_max_pd(releasedFour(_mm256_maskz_permutexvar_pd(0xC, byTwo, t), k2), t);
        _mm256_storeu_pd(cuts + i, _mm256_max_pd(releasedFour(before, eachPower), u));
        before = _mm256_max_pd(_mm256_mul_pd(before, k4), _mm256_permute4x64_pd(u, 0xFF));
    }
    if (i > 0) b = cuts[i - 1];
    for (; i < count; ++i) cuts[i] = b = std::max(cuts[i], released(b, powers[0]));
    last = b;
}

// The sums of eight groups at a time by a scan in the register (exact in any order).
KELVRAN_AVX512 void sumGainsAvx512(const double* cuts, int32_t groups, double* each,
                                   double* groupSums) {
    const __m512d one = _mm512_set1_pd(1.0), unit = _mm512_set1_pd(LimiterGainUnit),
                  four = _mm512_set1_pd(4.0);
    const __m512i by1 = _mm512_setr_epi64(0, 0, 1, 2, 3, 4, 5, 6),
                  by2 = _mm512_setr_epi64(0, 0, 0, 1, 2, 3, 4, 5),
                  by4 = _mm512_setr_epi64(0, 0, 0, 0, 0, 1, 2, 3), last = _mm512_set1_epi64(7);
    __m512d total = _mm512_setzero_pd();
    groupSums[0] = 0.0;
    int32_t g = 0;
    for (; g + 8 <= groups; g += 8) {
        __m512d e = _mm512_roundscale_pd(
            _mm512_mul_pd(_mm512_sub_pd(one, _mm512_loadu_pd(cuts + g)), unit),
            _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        _mm512_storeu_pd(each + g, e);
        __m512d s = _mm512_mul_pd(four, e);
        s = _mm512_add_pd(s, _mm512_maskz_permutexvar_pd(0xFE, by1, s));
        s = _mm512_add_pd(s, _mm512_maskz_permutexvar_pd(0xFC, by2, s));
        s = _mm512_add_pd(s, _mm512_maskz_permutexvar_pd(0xF0, by4, s));
        s = _mm512_add_pd(total, s);
        _mm512_storeu_pd(groupSums + g + 1, s);
        total = _mm512_permutexvar_pd(last, s);
    }
    for (; g < groups; ++g) {
        each[g] = std::trunc((1.0 - cuts[g]) * LimiterGainUnit);
        groupSums[g + 1] = groupSums[g] + 4.0 * each[g];
    }
    each[groups] = 0.0;
}

// The sums before frames x + 0 .. x + 7 (x a multiple of 4 plus `offset`): lane L takes group
// x / 4 + (offset + L) / 4.
struct SumLanes {
    __m512i group;
    __m512d within;
};

KELVRAN_AVX512 inline SumLanes sumLanes(int32_t offset) {
    alignas(64) int64_t group[8];
    alignas(64) double within[8];
    for (int32_t lane = 0; lane < 8; ++lane) {
        group[lane] = (offset + lane) >> 2;
        within[lane] = (offset + lane) & 3;
    }
    return {_mm512_load_si512(group), _mm512_load_pd(within)};
}

KELVRAN_AVX512 inline __m512d sumsBefore(const LimiterGainSums& sums, int32_t firstGroup,
                                         const SumLanes& lanes) {
    __m512d groupSums = _mm512_zextpd256_pd512(_mm256_loadu_pd(sums.groupSums + firstGroup));
    __m512d each = _mm512_zextpd256_pd512(_mm256_loadu_pd(sums.each + firstGroup));
    return _mm512_add_pd(_mm512_permutexvar_pd(lanes.group, groupSums),
                         _mm512_mul_pd(lanes.within, _mm512_permutexvar_pd(lanes.group, each)));
}

// Eight frames' values times their gains, clamped to the ceiling and truncated. With a gain
// of at most 1 (`Within`) no product passes the 32-bit range, so the truncated products are
// clamped instead, as whole numbers: the same values, as the ceiling is a whole number.
template <bool Within>
KELVRAN_AVX512 inline __m256i limitEight(__m256i values, __m512d gains) {
    const __m512d product = _mm512_mul_pd(_mm512_cvtepi32_pd(values), gains);
    if constexpr (Within) {
        const __m256i ceiling = _mm256_set1_epi32(PeakLimiter::Ceiling);
        return _mm256_max_epi32(_mm256_min_epi32(_mm512_cvttpd_epi32(product), ceiling),
                                _mm256_sub_epi32(_mm256_setzero_si256(), ceiling));
    } else {
        const __m512d ceiling = _mm512_set1_pd(PeakLimiter::Ceiling);
        return _mm512_cvttpd_epi32(_mm512_min_pd(
            _mm512_max_pd(product, _mm512_sub_pd(_mm512_setzero_pd(), ceiling)), ceiling));
    }
}

// A gain of exactly 1 multiplies nothing, and frames whose gain is then exactly 1 stay as
// they are.
template <bool Unity, bool Within>
KELVRAN_AVX512 void applyGainsWide(int32_t* values, int32_t channels, int32_t frames,
                                   const LimiterGainSums& sums, double gain,
                                   const LimiterScratch& scratch) {
    const int32_t width = sums.width, end = sums.windowEnd, start = end - width;
    const double fullWindow = double(width) * LimiterGainUnit;
    const double perUnit = 1.0 / fullWindow;
    const SumLanes endLanes = sumLanes(end & 3), startLanes = sumLanes(start & 3);
    const __m512d full = _mm512_set1_pd(fullWindow), unit = _mm512_set1_pd(perUnit),
                  one = _mm512_set1_pd(1.0), scale = _mm512_set1_pd(gain);
    const __m512i lowFrames = _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3);
    const __m512i highFrames = _mm512_setr_epi64(4, 4, 5, 5, 6, 6, 7, 7);
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        __m512d window = _mm512_sub_pd(sumsBefore(sums, (end + i) >> 2, endLanes),
                                       sumsBefore(sums, (start + i) >> 2, startLanes));
        __m512d frameGains = _mm512_sub_pd(one, _mm512_mul_pd(_mm512_sub_pd(full, window), unit));
        if constexpr (Unity) {
            if (_mm512_cmp_pd_mask(frameGains, one, _CMP_EQ_OQ) == 0xFF) continue;
        } else {
            frameGains = _mm512_mul_pd(scale, frameGains);
        }
        if (channels == 1) {
            auto* at = reinterpret_cast<__m256i*>(values + i);
            _mm256_storeu_si256(at, limitEight<Within>(_mm256_loadu_si256(at), frameGains));
        } else {
            int32_t* at = values + 2 * i;
            __m512i v = _mm512_loadu_si512(at);
            __m256i low = limitEight<Within>(_mm512_castsi512_si256(v),
                                             _mm512_permutexvar_pd(lowFrames, frameGains));
            __m256i high = limitEight<Within>(_mm512_extracti64x4_epi64(v, 1),
                                              _mm512_permutexvar_pd(highFrames, frameGains));
            _mm512_storeu_si512(at, _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1));
        }
    }
    if (i < frames) {
        const LimiterGainSums rest = {sums.groupSums, sums.each, end + i, width};
        applyGainsPlain(values + channels * i, channels, frames - i, rest, gain, scratch);
    }
}

KELVRAN_AVX512 void applyGainsAvx512(int32_t* values, int32_t channels, int32_t frames,
                                     const LimiterGainSums& sums, double gain,
                                     const LimiterScratch& scratch) {
    if (gain == 1.0)
        applyGainsWide<true, true>(values, channels, frames, sums, gain, scratch);
    else if (gain >= 0.0 && gain <= 1.0)
        applyGainsWide<false, true>(values, channels, frames, sums, gain, scratch);
    else
        applyGainsWide<false, false>(values, channels, frames, sums, gain, scratch);
}

constexpr PeakLimiterLoops avx512Loops = {
    "AVX-512",      largestMagnitudeAvx512, groupPeaksAvx512, windowCutsAvx512,
    holdCutsAvx512, sumGainsAvx512,         applyGainsAvx512};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

}  // namespace

std::vector<const PeakLimiterLoops*> limiterLoopVersions() {
    std::vector<const PeakLimiterLoops*> versions = {&plainLoops};
#if defined(KELVRAN_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        versions.push_back(&avx512Loops);
#endif
    return versions;
}

const PeakLimiterLoops& bestLimiterLoops() {
    static const PeakLimiterLoops* const best = limiterLoopVersions().back();
    return *best;
}
