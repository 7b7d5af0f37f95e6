// A stereo chorus: the sound that the channels send to it (controller 93) comes back twice,
// once on each side, each copy delayed by 10 to 14 ms and the delay swaying slowly (one cycle
// in two seconds, the two sides a quarter cycle apart), so that the copies drift up to about
// ten cents above and below the pitch and the sound widens as an ensemble's does. Mono in,
// stereo out, in the mix buffer's units (full scale +-2^28) as floats.
//
// The delay changes by less than a hundredth of a frame per frame, so over a stretch of 128
// frames it is a straight line (within 0.002 frames), and its whole number of frames changes
// at most once (it moves by 0.8 frames at most): each part
// of a stretch reads two neighbouring runs of the past and interpolates between them in a
// plain loop. The stretches are counted from the start, not from each call, so the result
// does not depend on how the input is cut into calls.
#pragma once

#include <cstdint>

#include "engine/effects/effect_tail.h"
#include "engine/effects/sliding_delay.h"

class Chorus {
public:
    static constexpr int32_t Stretch = 128;

    // Prepares for `rate` Hz (50 to 96000) and silences the line.
    void configure(int32_t rate);
    void reset();
    // The output level: 1 is the level meant for a send of 127 (0 to 4).
    void setLevel(float level);

    // Adds the chorus of `frames` input values into `left` and `right`. A null input is
    // silence. Allocates nothing.
    void process(const float* input, float* left, float* right, int32_t frames);

    // Whether the line holds only silence: process() with a null input would add nothing.
    bool idle() const { return tail_.idle(); }

private:
    static constexpr int32_t Capacity = 4096;

    // The delay of one side over the current stretch: at its start, its change per frame,
    // and its whole number of frames, `firstWhole` up to frame `change` of the stretch and
    // `firstWhole` + 1 or - 1 from there.
    struct SideDelay {
        double start, step;
        int32_t firstWhole, lastWhole, change;
    };

    // Frames within the current stretch.
    void processRun(const float* input, float* left, float* right, int32_t frames);
    void beginStretch();
    // Works out the delays of the next Scheduled stretches.
    void scheduleStretches();
    SideDelay sideDelay(double from, double to) const;
    // Adds each side's copy of the run just written, frames `offset` on of the stretch.
    void addSides(float* left, float* right, int32_t offset, int32_t frames);

    SlidingDelay<Capacity> line_;
    double centreDelay_ = 0.0;  // frames
    double sway_ = 0.0;         // frames either side of the centre
    // The sway's sine and cosine at the end of the stretches scheduled (the left side follows
    // the sine, the right side the cosine, a quarter cycle later), turned on by a stretch at
    // a time instead of two sines per side and stretch.
    double sine_ = 0.0, cosine_ = 1.0;
    double turnSine_ = 0.0, turnCosine_ = 1.0;
    int32_t position_ = 0;  // frames into the current stretch
    SideDelay leftDelay_ = {}, rightDelay_ = {};
    // The delays of the stretches to come, from `scheduled_` on.
    static constexpr int32_t Scheduled = 16;
    SideDelay leftSchedule_[Scheduled] = {}, rightSchedule_[Scheduled] = {};
    int32_t scheduled_ = Scheduled;
    float gain_ = 0.0f;
    float level_ = 1.0f;
    EffectTail tail_;
};
