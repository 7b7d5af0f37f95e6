// The two busiest steps of running the effects at half the rate, written out for AVX2: the
// mix's share of each two stereo frames taken as one value, and each value given back as two
// stereo frames. Each does the same operations in the same order as the plain loops of
// send_effects.cpp, so the results are the same on any processor; the compiler alone turns
// neither into good vector code (the mix's frames are four values apart).
#pragma once

#include <cstdint>

// Writes out[i] = 0.5 (a + b), a and b the values 0 + half (l + r) of frames 2i and 2i + 1 of
// the stereo `mix`, for the first values of `count`; returns how many it wrote (0 on a
// processor without AVX2). The caller does the rest.
int32_t halveStereoMix(const int32_t* mix, float half, float* out, int32_t count);

// Adds into the stereo `mix`, for values k from 1 on, frames 2k (halfway from value k - 1 to
// value k of `left` and `right`) and 2k + 1 (value k), each truncated to an integer after
// being held within +-2^30, with a wrapping sum; for the first values of `count`. Returns the
// first k it did not do (1 on a processor without AVX2).
int32_t addExpandedStereoMix(int32_t* mix, const float* left, const float* right, int32_t count);
