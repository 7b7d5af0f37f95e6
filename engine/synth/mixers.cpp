// The mixers: add a voice's resampled 16-bit values, multiplied by its integer gains, into the
// mix buffer, and into the send buffer where its channel sends to the effects more or less
// than the mix as a whole does. Products and sums are 32-bit and wrap modulo 2^32
// (mix_runs.cpp, ramp_runs.cpp); nothing saturates here.
//
// Gains never jump from one frame to the next. After every change (an envelope or tremolo
// update, every control_ratio frames of the voice's own count, which carries over from call
// to call in controlCountdown; or a controller event) they ramp from the gains reached to the
// new ones over a control period. Where they stay, frames are mixed in constant runs.
#include <algorithm>
#include <cstdint>

#include "engine/synth/mix_runs.h"
#include "engine/synth/ramp_runs.h"
#include "engine/synth/voice_mixer.h"
#include "engine/synth/voice_state.h"

namespace {

// The mixers' bodies, inline in mixVoice: at low rates a voice's call mixes a run of each
// kind every few frames.
inline void constantRun(SynthesisState& s, const int16_t* samples, int32_t* frame,
                        int32_t* sends, const VoiceGains& gains, int32_t frames) {
    if (s.mono) {
        addRunMono(samples, frame, gains.left, frames);
    } else {
        switch (gains.panMode) {
            case PanSpread: addRunPairs(samples, frame, gains.left, gains.right, frames); break;
            case PanCentred: addRunPairs(samples, frame, gains.left, gains.left, frames); break;
            case PanHardLeft: addRunOneSide(samples, frame, gains.left, frames); break;
            case PanHardRight: addRunOneSide(samples, frame + 1, gains.left, frames); break;
        }
    }
    if (sends && (gains.reverb | gains.chorus)) {
        addRunPairs(samples, sends, gains.reverb, gains.chorus, frames);
        s.reverbSent |= gains.reverb != 0;
        s.chorusSent |= gains.chorus != 0;
    }
}

inline void rampRun(SynthesisState& s, const int16_t* samples, int32_t* frame, int32_t* sends,
                    VoiceState& voice, int32_t frames) {
    const RampWeights& table =
        voice.rampLength == s.fadeRamp.length ? s.fadeRamp : s.controlRamp;
    const int32_t* weights = table.values + (voice.rampLength - voice.rampFramesLeft);
    const int32_t* from = voice.rampFrom;
    const int32_t* to = voice.rampTo;
    if (s.mono)
        addRampMono(samples, frame, from[SideLeft], to[SideLeft] - from[SideLeft], weights, frames);
    else
        addRampPairs(samples, frame, from[SideLeft], to[SideLeft] - from[SideLeft],
                     from[SideRight], to[SideRight] - from[SideRight], weights, frames);
    int32_t reverb = from[SideReverb] | to[SideReverb];
    int32_t chorus = from[SideChorus] | to[SideChorus];
    if (sends && (reverb | chorus)) {
        addRampPairs(samples, sends, from[SideReverb], to[SideReverb] - from[SideReverb],
                     from[SideChorus], to[SideChorus] - from[SideChorus], weights, frames);
        s.reverbSent |= reverb != 0;
        s.chorusSent |= chorus != 0;
    }
    voice.rampFramesLeft -= frames;
}

}  // namespace

void mixConstant(SynthesisState& s, const int16_t* samples, int32_t* frame, int32_t* sends,
                 const VoiceGains& gains, int32_t frames) {
    if (frames > 0) constantRun(s, samples, frame, sends, gains, frames);
}

void mixRamp(SynthesisState& s, const int16_t* samples, int32_t* frame, int32_t* sends,
             VoiceState& voice, int32_t frames) {
    rampRun(s, samples, frame, sends, voice, frames);
}

namespace {

// An envelope or tremolo update; false when the voice ended. Changed gains ramp there.
inline bool updateAndRamp(SynthesisState& s, VoiceState& voice) {
    int32_t reached[MixSides];
    if (voice.rampFramesLeft > 0) {
        reachedGains(s, voice, reached);
        if (controlUpdate(s, voice)) return false;
        rampFrom(s, voice, reached);
        return true;
    }
    // Most updates leave the gains as they were (the envelope moves by less than a step of
    // its level curve: six updates in seven in the benchmark songs): no ramp then.
    VoiceGains before = gainsOf(voice);
    if (controlUpdate(s, voice)) return false;
    if (!(gainsOf(voice) == before)) {
        sideGains(s, before, reached);
        rampFrom(s, voice, reached);
    }
    return true;
}

}  // namespace

void mixVoice(SynthesisState& s, const int16_t* samples, int32_t* frame, int32_t* sends,
              VoiceState& voice, int32_t frames, bool stepped) {
    const int32_t width = s.mono ? 1 : 2;
    const int32_t ratio = std::max(s.controlRatio, 1);
    int32_t countdown = voice.controlCountdown;
    // The updates ahead known to leave the gains and the envelope stage as they are. Only an
    // update of this call counts them: between calls, events may have changed what the gains
    // are made of, and the first update takes that in as it always did.
    int32_t quiet = 0;
    if (stepped && countdown <= 0) {
        countdown = ratio;
        if (!updateAndRamp(s, voice)) return;
        quiet = quietUpdates(voice);
    }
    // Frames from `samples` on that wait to be mixed with the gains `held` while no ramp runs:
    // the periods whose gains stay go in one run.
    int32_t waiting = 0;
    VoiceGains held = gainsOf(voice);
    auto mixWaiting = [&] {
        if (waiting == 0) return;
        constantRun(s, samples, frame, sends, held, waiting);
        samples += waiting;
        frame += waiting * width;
        if (sends) sends += 2 * waiting;
        waiting = 0;
    };
    while (frames > 0) {
        if (quiet > 0 && voice.rampFramesLeft <= 0) {
            // The quiet updates within these frames pass at once, as they would one by one;
            // an update that falls on the last frame's end is the next call's.
            int64_t span = countdown + int64_t(quiet) * ratio;
            int32_t n = int32_t(std::min<int64_t>(frames, span));
            // All of them where the frames take in the last (no division then).
            int32_t passing = n == span      ? quiet
                              : n > countdown ? (n - countdown + ratio - 1) / ratio
                                              : 0;
            passQuietUpdates(voice, passing);
            quiet -= passing;
            countdown += passing * ratio - n;
            waiting += n;
            frames -= n;
            if (countdown > 0 || frames == 0) continue;
        } else {
            int32_t n = stepped ? std::min(frames, countdown) : frames;
            if (voice.rampFramesLeft > 0) {
                mixWaiting();
                n = std::min(n, voice.rampFramesLeft);
                rampRun(s, samples, frame, sends, voice, n);
                samples += n;
                frame += n * width;
                if (sends) sends += 2 * n;
            } else {
                waiting += n;
            }
            frames -= n;
            if (!stepped) continue;
            countdown -= n;
            if (countdown > 0 || frames == 0) continue;
        }
        countdown = ratio;
        // The update that ends the ramp of a change is mostly one of the quiet ones: it passes
        // as they do. (Within a call a ramp begins at an update and lasts one period, so none
        // still runs here; one that did would have to ramp afresh from where it stands.)
        if (quiet > 0 && voice.rampFramesLeft <= 0) {
            passQuietUpdates(voice, 1);
            --quiet;
            continue;
        }
        // A voice whose envelope ends here leaves the rest of the frames silent.
        if (!updateAndRamp(s, voice)) {
            mixWaiting();
            return;
        }
        quiet = quietUpdates(voice);
        if (voice.rampFramesLeft > 0) {
            mixWaiting();
            held = gainsOf(voice);
        }
    }
    if (stepped) voice.controlCountdown = countdown;
    mixWaiting();
}
