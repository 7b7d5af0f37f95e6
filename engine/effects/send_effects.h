// The effects that channels send their sound to (controllers 91 and 93), and the limiter that
// keeps the finished mix below full scale. The voice mixer adds each voice, scaled by its
// channel's sends, into a send buffer beside the mix buffer; SendEffects turns those sends
// into a stereo reverberation and a chorus and adds them into the mix. As a song's channels
// mostly send alike, a part of the mix itself can be sent as well: the voices then add only
// what their sends differ from it. Effects that were never sent anything cost nothing, and
// the mix stays exactly as the voices left it.
//
// At output rates of 16000 Hz and above both effects run at half the rate, which halves
// their cost: the chorus's copies, like those of the bucket-brigade choruses, carry up to
// about 10 kHz at 44100 Hz. Each two frames sent go in as their mean; each value that comes
// out gives two output frames, halfway from the one before and then the value itself, two
// frames after the input (the chorus delays its copies by 10 ms and more, the first echo of
// the room comes after 23 ms). From 32000 Hz on the reverberation halves the rate once more,
// the same way: its tail is damped above a few kHz anyway, and it is the costlier of the two.
#pragma once

#include <cstdint>

#include "engine/effects/chorus.h"
#include "engine/effects/half_rate_output.h"
#include "engine/effects/reverb.h"

class SendEffects {
public:
    // Prepares for `rate` Hz and `channels` (1 or 2) values per mix frame, all silent.
    void configure(int32_t rate, int32_t channels);
    // Silences the tails (a new song, a change of position).
    void reset();
    // The reverberation's level: 1 is the normal one (0 to 4).
    void setReverbLevel(float level) { reverb_.setLevel(level); }

    // Adds the effects of `frames` frames into `mix` (`channels` values per frame). `sends`
    // holds a pair of values per frame, the reverb's input then the chorus's, in the mix's
    // units; `reverbSent` and `chorusSent` tell whether anything was added to each (when not,
    // the pair's value is not read, and may be anything). Allocates nothing.
    void process(int32_t* mix, const int32_t* sends, bool reverbSent, bool chorusSent,
                 int32_t frames);
    // The same, with `fromMix` (reverberation, chorus; 0..1) of the mix itself (the mean of its
    // two sides, as the voices left it) sent as well, beside what the sends hold.
    void process(int32_t* mix, const int32_t* sends, bool reverbSent, bool chorusSent,
                 const float (&fromMix)[2], int32_t frames);

    // Whether both effects are silent: process() with nothing sent would change nothing.
    bool idle() const { return reverb_.idle() && chorus_.idle(); }

private:
    // Frames of a chunk at half the rate; at the full rate, half as many.
    static constexpr int32_t ChunkFrames = 1024;
    static constexpr int32_t MaxValues = ChunkFrames / 2 + 1;  // at the effects' rate

    void processChunk(int32_t* mix, const int32_t* sends, bool reverbSent, bool chorusSent,
                      const float (&fromMix)[2], int32_t frames);
    // What `frames` frames send to one effect (`which`: one of each pair of `sends` when
    // `sent`, and `fromMix` of the mix), at the effects' rate, into `values`.
    void takeSent(const int32_t* mix, const int32_t* sends, int32_t which, bool sent,
                  float fromMix, int32_t frames, float* values);
    // Restarts the halving of the rate: nothing waiting, the output two silent frames behind.
    void restartHalving();
    // Adds an output frame of the effects into frame `frame` of the mix.
    void addFrame(int32_t* mix, int32_t frame, float left, float right) const;

    // The reverberation's part of a chunk when it runs at half the effects' rate: `values`
    // values of `input` (null: nothing) in, its output into left_ and right_ (the first
    // `values` of each).
    void reverbAtHalfRate(const float* input, int32_t values);

    Reverb reverb_;
    Chorus chorus_;
    int32_t channels_ = 2;
    int32_t framesPerValue_ = 1;  // 2 when the effects run at half the rate
    bool reverbHalved_ = false;   // whether the reverberation runs at half the effects' rate

    // Between calls at half rate: the input frame waiting for its pair (of each send), and
    // the output.
    int32_t framesWaiting_ = 0;
    float waiting_[2] = {};
    HalfRateOutput frameOutput_;
    // The same for the reverberation at half the effects' rate.
    int32_t reverbWaiting_ = 0;
    float reverbWaitingValue_ = 0.0f;
    HalfRateOutput reverbOutput_;

    // Scratch of one chunk.
    float reverbInput_[MaxValues];
    float chorusInput_[MaxValues];
    float left_[MaxValues], right_[MaxValues];
    float reverbHalf_[MaxValues / 2 + 1];
    float reverbLeft_[MaxValues / 2 + 1], reverbRight_[MaxValues / 2 + 1];
};
