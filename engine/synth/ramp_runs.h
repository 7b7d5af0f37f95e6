// Runs of the mixers whose gains move in a straight line, so that a change of gain reaches the
// output spread over a stretch of frames instead of as a step: a voice's gains ramp over each
// control period from the gains of the last update to the new ones, and a killed voice's
// gains ramp down to 0 over its fade.
//
// A ramp of n frames from gain g to gain g + d gives frame k (0 .. n - 1) of the ramp the gain
// g + ((d * w[k]) >> 16), w[k] = ((k + 1) << 16) / n: its last frame has exactly the new gain,
// and a ramp with d = 0 is exactly a constant run. Gains are 0..8191, so d * w[k] stays within
// 32 bits. Products and sums wrap modulo 2^32 as in the constant runs.
#pragma once

#include <cstdint>
#include <vector>

// The weights w[k] of ramps of one length (1 .. MaxLength frames).
struct RampWeights {
    static constexpr int32_t MaxLength = 1024;
    int32_t length = 1;
    int32_t values[MaxLength] = {65536};

    void setLength(int32_t frames);
};

// out[i] += (start + ((delta * weights[i]) >> 16)) * samples[i] for `frames` values (mono);
// `weights` points at the weight of the run's first frame within its ramp.
void addRampMono(const int16_t* samples, int32_t* out, int32_t start, int32_t delta,
                 const int32_t* weights, int32_t frames);

// The same for stereo frames, each side with its own start and change.
void addRampPairs(const int16_t* samples, int32_t* out, int32_t startLeft, int32_t deltaLeft,
                  int32_t startRight, int32_t deltaRight, const int32_t* weights,
                  int32_t frames);

// The versions of the runs that this processor can execute, the plain one first and the one
// the functions above use last, so that tests can hold each of them to the rule.
struct RampRunVersion {
    const char* name;
    void (*mono)(const int16_t* samples, int32_t* out, int32_t start, int32_t delta,
                 const int32_t* weights, int32_t frames);
    void (*pairs)(const int16_t* samples, int32_t* out, int32_t startLeft, int32_t deltaLeft,
                  int32_t startRight, int32_t deltaRight, const int32_t* weights,
                  int32_t frames);
};
std::vector<RampRunVersion> rampRunVersions();
