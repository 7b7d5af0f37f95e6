// A stereo reverberation: the room around the sound that the channels send to it (controller
// 91). Mono in, stereo out, in the mix buffer's units (full scale +-2^28) as floats.
//
// Eight delay lines of 23 to 45 ms feed each other back through an orthogonal (Hadamard)
// mixing matrix, which spreads every echo over all lines and so thickens the tail quickly
// without colouring it; two all-pass filters on the input smear the onset of each sound. A
// two-tap low-pass in each line's feedback lets the high frequencies die away sooner than
// the low ones, as the air and walls of a hall do. The left and right outputs take the lines
// with two orthogonal sign patterns, so the two sides sound alike but do not move together.
//
// Every delay is at least as long as the runs the work is done in, so within a run each line
// only reads values written before the run: each step is a loop over the run's frames. The
// all-pass filters take their runs before the lines, so that the lines' runs are as long as
// their own delays allow and not held to the filters' shorter ones.
#pragma once

#include <cstdint>

#include "engine/effects/effect_tail.h"
#include "engine/effects/sliding_delay.h"

class Reverb {
public:
    static constexpr int32_t Lines = 8;
    // The lines' runs of work are at most this long, and never longer than their shortest
    // delay; blocks of input go through the all-pass filters at most this many at a time.
    static constexpr int32_t MaxLineRun = 256;
    static constexpr int32_t MaxBlock = 512;

    // Prepares for `rate` Hz (50 to 96000) and silences the tail.
    void configure(int32_t rate);
    // Silences the tail.
    void reset();
    // The output level: 1 is the level meant for a send of 127 (0 to 4).
    void setLevel(float level);

    // Adds the reverberation of `frames` input values into `left` and `right`. A null input
    // is silence (the tail goes on). Allocates nothing.
    void process(const float* input, float* left, float* right, int32_t frames);

    // Whether the tail has died away (below half a step of the mix buffer) since the input
    // last had sound: process() with a null input would add nothing.
    bool idle() const { return tail_.idle(); }

private:
    // Room for the longest line (46 ms at 96000 Hz, the effects' rate at the highest output
    // rate) and runs of up to 2048 values between the moves.
    static constexpr int32_t LineCapacity = 8192;
    static constexpr int32_t DiffuserCapacity = 2048;
    static constexpr int32_t Diffusers = 2;

    // At most MaxBlock frames.
    void processBlock(const float* input, float* left, float* right, int32_t frames);

    SlidingDelay<LineCapacity> lines_[Lines];
    SlidingDelay<DiffuserCapacity> diffusers_[Diffusers];
    int32_t lineDelays_[Lines] = {};
    int32_t diffuserDelays_[Diffusers] = {};
    float feedbackGains_[Lines] = {};  // per pass, with the matrix's scale
    float damping_ = 0.3f;  // share of the previous value in each line's low-pass
    float outputGain_ = 0.0f;
    float level_ = 1.0f;
    int32_t lineRun_ = 1;
    EffectTail tail_;

    // Scratch of one block: the input after the all-pass filters.
    float diffused_[MaxBlock];
};
