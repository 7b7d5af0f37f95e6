// Runs of the mixers: a stretch of a voice's samples multiplied by gains that stay fixed for
// the run and added into the mix buffer. Products and sums are 32-bit and wrap modulo 2^32,
// whatever the gains. The mixers (mixers.cpp) split a voice's frames into such runs at its
// control updates.
#pragma once

#include <cstdint>
#include <vector>

// out[i] += gain * samples[i] for `frames` values (mono).
void addRunMono(const int16_t* samples, int32_t* out, int32_t gain, int32_t frames);

// out[2i] += left * samples[i] and out[2i + 1] += right * samples[i] (stereo frames).
void addRunPairs(const int16_t* samples, int32_t* out, int32_t left, int32_t right,
                 int32_t frames);

// out[2i] += gain * samples[i]; the values between (out[2i + 1]) are left as they are, and
// nothing at or past out[2 * frames - 1] is touched, so `out` may start on a frame's right
// value.
void addRunOneSide(const int16_t* samples, int32_t* out, int32_t gain, int32_t frames);

// The versions of the runs that this processor can execute, the plain one first and the one
// the functions above use last, so that tests can hold each of them to the rule.
struct MixRunVersion {
    const char* name;
    void (*mono)(const int16_t* samples, int32_t* out, int32_t gain, int32_t frames);
    void (*pairs)(const int16_t* samples, int32_t* out, int32_t left, int32_t right,
                  int32_t frames);
    void (*oneSide)(const int16_t* samples, int32_t* out, int32_t gain, int32_t frames);
};
std::vector<MixRunVersion> mixRunVersions();
