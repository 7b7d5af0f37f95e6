// The resampler: reads a voice's sample data at its pitch with linear interpolation, follows
// the sample's loop (forwards, or forwards and backwards), applies vibrato, and frees the
// voice when a sample that is not looping runs out of data.
//
// Each loop works out, with one division, how many values fit before the next loop point or
// vibrato update, and then runs a tight interpolation loop that tests nothing. Positions are
// carried in 64 bits inside a call, so that no step, however large, overflows them; they are
// stored back as the voice's 32-bit fixed-point position.
//
// Loop points come from the patch unchecked. A loop is played between max(loopStart, 0) and
// min(loopEnd, dataLength); a loop that is then empty (its end not after its start) is
// played as if the sample had no loop. Loops shorter than one step wrap (or fold) the
// position modulo their length instead of letting it drift out of the loop.
#include "engine/synth/resampler.h"

#include <algorithm>

#include "engine/instruments/fixed_point.h"
#include "engine/synth/interpolation_run.h"
#include "engine/synth/wide_step_run.h"

namespace {

void finishVoice(const SynthesisState& s, VoiceState& voice) {
    voice.status = VoiceIdle;
    showNote(s, voice);
}

// Interpolates `count` values from position p on into `out`; returns the position after them.
// The positions of a run stay inside the data (the run lengths see to it), so they fit the
// 32-bit arithmetic of the run itself.
int64_t produce(int16_t* out, const int16_t* data, int64_t p, int64_t step, int32_t count) {
    if (count <= 0) return p;
    if (step >= WideStepLow || step <= -WideStepLow)
        interpolateWideSteps(out, data, int32_t(p), int32_t(step), count);
    else
        interpolateRun(out, data, int32_t(p), int32_t(step), count);
    return p + step * count;
}

// Values a run may produce from p before it passes `target` (p on the near side of it),
// at most `limit`.
int32_t runLength(int64_t target, int64_t p, int64_t step, int32_t limit) {
    int64_t values = (target - p) / step + 1;
    return int32_t(std::min<int64_t>(values, limit));
}

struct Loop {
    int64_t start;
    int64_t end;
    int64_t length() const { return end - start; }
};

// The loop as it can be played inside the data; false when nothing of it is left.
bool playableLoop(const PatchSample& sample, Loop& loop) {
    loop.start = std::max(sample.loopStart, 0);
    loop.end = std::min(sample.loopEnd, sample.dataLength);
    return loop.start < loop.end;
}

// Forward loop: a position at or past the end goes back by the loop length. Only when the
// loop is shorter than the step does that leave it past the end; it then wraps modulo the
// loop length.
int64_t wrapForward(int64_t p, const Loop& loop) {
    if (p < loop.end) return p;
    p -= loop.length();
    if (p > loop.end) p = loop.start + (p - loop.start) % loop.length();
    return p;
}

// Bidirectional loop: brings a position that lies outside the loop back into it by folding
// it about the loop points as often as needed (positions repeat every two loop lengths),
// turning the step when the fold leaves it going the other way.
void foldInto(int64_t& p, int32_t& step, const Loop& loop) {
    int64_t length = loop.length();
    int64_t m = (p - loop.start) % (2 * length);
    if (m < 0) m += 2 * length;
    if (m <= length) {
        p = loop.start + m;
    } else {
        p = loop.start + 2 * length - m;
        step = -step;
    }
}

// The turn after a run: the overshoot beyond a loop point is folded back, so the turn point
// is not repeated and the step's fraction carries through the turn.
void turnAtLoopPoints(int64_t& p, int32_t& step, const Loop& loop) {
    if (p >= loop.end) {
        p = 2 * loop.end - p;
        step = -step;
    } else if (p <= loop.start) {
        p = 2 * loop.start - p;
        step = -step;
    }
    if (p < loop.start || p > loop.end) foldInto(p, step, loop);  // loop shorter than a step
}

int32_t storedPosition(int64_t p) {
    return int32_t(std::clamp<int64_t>(p, 0, INT32_MAX));
}

}  // namespace

int32_t playToEnd(SynthesisState& s, VoiceState& voice, int16_t* out, int32_t frames) {
    const PatchSample& sample = *voice.sample;
    int64_t p = voice.samplePosition;
    // A voice leaving a bidirectional loop may arrive with a negative step.
    int32_t step = stepMagnitude(voice.sampleStep);
    int64_t end = sample.dataLength;
    // At or past the end nothing is left to play (the value there would not be mixed).
    if (p >= end) {
        finishVoice(s, voice);
        return 0;
    }
    int32_t count = runLength(end, p, step, frames);
    p = produce(out, sample.data, p, step, count);
    if (p >= end) {
        // The last value, taken at or just before the end, is not mixed.
        finishVoice(s, voice);
        count -= 1;
    }
    voice.samplePosition = storedPosition(p);
    return count;
}

int32_t playLoop(SynthesisState& s, VoiceState& voice, int16_t* out, int32_t frames) {
    const PatchSample& sample = *voice.sample;
    Loop loop;
    if (!playableLoop(sample, loop)) return playToEnd(s, voice, out, frames);
    int64_t p = voice.samplePosition;
    int32_t step = stepMagnitude(voice.sampleStep);
    int32_t produced = 0;
    while (produced < frames) {
        p = wrapForward(p, loop);
        int32_t count = runLength(loop.end, p, step, frames - produced);
        p = produce(out + produced, sample.data, p, step, count);
        produced += count;
    }
    // Wrapped before it is stored, as the bidirectional loops fold theirs: past a loop end
    // that lies within a step of the largest position, the unwrapped one does not fit.
    voice.samplePosition = storedPosition(wrapForward(p, loop));
    return produced;
}

int32_t playBidirectional(SynthesisState& s, VoiceState& voice, int16_t* out, int32_t frames) {
    const PatchSample& sample = *voice.sample;
    Loop loop;
    if (!playableLoop(sample, loop)) return playToEnd(s, voice, out, frames);
    int64_t p = voice.samplePosition;
    int32_t step = nonZeroStep(voice.sampleStep, false);
    int32_t produced = 0;
    // Not yet inside the loop: play forwards up to its start.
    if (p <= loop.start) {
        step = stepMagnitude(step);
        produced = runLength(loop.start, p, step, frames);
        p = produce(out, sample.data, p, step, produced);
    }
    while (produced < frames) {
        if (p < loop.start || p > loop.end) foldInto(p, step, loop);  // loop shorter than a step
        int64_t target = step > 0 ? loop.end : loop.start;
        int32_t count = runLength(target, p, step, frames - produced);
        p = produce(out + produced, sample.data, p, step, count);
        produced += count;
        turnAtLoopPoints(p, step, loop);
    }
    voice.samplePosition = storedPosition(p);
    voice.sampleStep = step;
    return produced;
}

int32_t playToEndVibrato(SynthesisState& s, VoiceState& voice, int16_t* out, int32_t frames) {
    const PatchSample& sample = *voice.sample;
    int64_t p = voice.samplePosition;
    int32_t step = stepMagnitude(voice.sampleStep);
    int32_t countdown = std::max(voice.vibratoCountdown, 0);
    int32_t period = std::max(voice.vibratoPeriod, 1);
    int64_t end = sample.dataLength;
    if (p >= end) {
        finishVoice(s, voice);
        return 0;
    }
    int32_t produced = 0;
    while (produced < frames) {
        // The frame of an update does not lower the countdown, so updates come every
        // period + 1 frames.
        bool update = countdown == 0;
        if (update) step = stepMagnitude(stepVibrato(s, voice, false));
        int32_t count = std::min(frames - produced, update ? period + 1 : countdown);
        // Values until the position reaches the end (p < end here).
        int64_t untilEnd = (end - p - 1) / step + 1;
        count = int32_t(std::min<int64_t>(count, untilEnd));
        countdown = update ? period - (count - 1) : countdown - count;
        p = produce(out + produced, sample.data, p, step, count);
        produced += count;
        if (p >= end) {
            // The value that reached the end is not mixed.
            finishVoice(s, voice);
            produced -= 1;
            break;
        }
    }
    voice.vibratoCountdown = countdown;
    voice.sampleStep = step;
    voice.samplePosition = storedPosition(p);
    return produced;
}

int32_t playLoopVibrato(SynthesisState& s, VoiceState& voice, int16_t* out, int32_t frames) {
    const PatchSample& sample = *voice.sample;
    Loop loop;
    if (!playableLoop(sample, loop)) return playToEndVibrato(s, voice, out, frames);
    int64_t p = voice.samplePosition;
    int32_t step = stepMagnitude(voice.sampleStep);
    int32_t countdown = std::max(voice.vibratoCountdown, 0);
    int32_t period = std::max(voice.vibratoPeriod, 1);
    int32_t produced = 0;
    while (produced < frames) {
        p = wrapForward(p, loop);
        int32_t count = runLength(loop.end, p, step, frames - produced);
        // A countdown of 0 makes the run empty: the vibrato step comes first.
        bool update = count > countdown;
        if (update) count = countdown;
        p = produce(out + produced, sample.data, p, step, count);
        produced += count;
        if (update) {
            countdown = period;
            step = stepMagnitude(stepVibrato(s, voice, false));
        } else {
            countdown -= count;
        }
    }
    voice.vibratoCountdown = countdown;
    voice.sampleStep = step;
    voice.samplePosition = storedPosition(wrapForward(p, loop));
    return produced;
}

int32_t playBidirectionalVibrato(SynthesisState& s, VoiceState& voice, int16_t* out,
                                 int32_t frames) {
    const PatchSample& sample = *voice.sample;
    Loop loop;
    if (!playableLoop(sample, loop)) return playToEndVibrato(s, voice, out, frames);
    int64_t p = voice.samplePosition;
    int32_t step = nonZeroStep(voice.sampleStep, false);
    int32_t countdown = std::max(voice.vibratoCountdown, 0);
    int32_t period = std::max(voice.vibratoPeriod, 1);
    int32_t produced = 0;
    // Not yet inside the loop: play forwards up to its start.
    while (produced < frames && p <= loop.start) {
        step = stepMagnitude(step);
        int32_t count = runLength(loop.start, p, step, frames - produced);
        bool update = count > countdown;
        if (update) count = countdown;
        p = produce(out + produced, sample.data, p, step, count);
        produced += count;
        if (update) {
            countdown = period;
            step = stepVibrato(s, voice, false);
        } else {
            countdown -= count;
        }
    }
    while (produced < frames) {
        if (p < loop.start || p > loop.end) foldInto(p, step, loop);  // loop shorter than a step
        int64_t target = step > 0 ? loop.end : loop.start;
        int32_t count = runLength(target, p, step, frames - produced);
        bool update = count > countdown;
        if (update) count = countdown;
        p = produce(out + produced, sample.data, p, step, count);
        produced += count;
        // The vibrato step comes before the turn and keeps the direction.
        if (update) {
            countdown = period;
            step = stepVibrato(s, voice, step < 0);
        } else {
            countdown -= count;
        }
        turnAtLoopPoints(p, step, loop);
    }
    voice.vibratoCountdown = countdown;
    voice.sampleStep = step;
    voice.samplePosition = storedPosition(p);
    return produced;
}

namespace {

// Plays up to `frames` values of the voice into `out` with the loop its sample and state call
// for; returns the number produced.
int32_t playRun(SynthesisState& s, VoiceState& voice, int16_t* out, int32_t frames) {
    const PatchSample& sample = *voice.sample;
    // A looping sample without envelope leaves its loop when the key is released and plays
    // on to the end of its data; with an envelope it loops until the envelope ends.
    bool looping = (sample.modes & ModeLoop) &&
                   ((sample.modes & ModeEnvelope) || voice.status == VoiceHeld ||
                    voice.status == VoiceSustaining);
    bool bidirectional = sample.modes & ModeBidirectional;
    if (voice.vibratoPeriod > 0) {
        if (!looping) return playToEndVibrato(s, voice, out, frames);
        if (bidirectional) return playBidirectionalVibrato(s, voice, out, frames);
        return playLoopVibrato(s, voice, out, frames);
    }
    if (!looping) return playToEnd(s, voice, out, frames);
    if (bidirectional) return playBidirectional(s, voice, out, frames);
    return playLoop(s, voice, out, frames);
}

// Plays `frames` values of a voice that the modulation vibrato bends: in runs between the
// vibrato's updates, each of which sets the step afresh. Returns the number produced.
int32_t playModulated(SynthesisState& s, VoiceState& voice, int32_t frames) {
    int32_t produced = 0;
    while (produced < frames) {
        if (voice.modulationCountdown <= 0) stepModulation(s, voice);
        int32_t wanted = std::min(frames - produced, voice.modulationCountdown);
        int32_t count = playRun(s, voice, s.voiceSampleBuffer + produced, wanted);
        voice.modulationCountdown -= wanted;
        produced += count;
        if (count < wanted || voice.status == VoiceIdle) break;  // the data ended
    }
    return produced;
}

}  // namespace

const int16_t* fetchVoiceSamples(SynthesisState& s, VoiceState& voice, int32_t* frames) {
    int32_t n = std::clamp(*frames, 0, VoiceSampleFrames);
    const PatchSample& sample = *voice.sample;

    // Pre-resampled data is handed over as it is, one value per frame.
    if (sample.sampleRate == 0) {
        int32_t k = std::max(voice.samplePosition, 0) >> 12;
        int32_t remaining = std::max((sample.dataLength >> 12) - k, 0);
        if (n >= remaining) {
            finishVoice(s, voice);
            n = remaining;
        } else {
            voice.samplePosition += n << 12;
        }
        *frames = n;
        return n > 0 ? sample.data + k : s.voiceSampleBuffer;
    }

    // The modulation vibrato changes the step between runs of the loops.
    if (voice.modulationCents != 0.0f || modulationDepth(s, voice) > 0.0) {
        *frames = playModulated(s, voice, n);
        return s.voiceSampleBuffer;
    }
    *frames = playRun(s, voice, s.voiceSampleBuffer, n);
    return s.voiceSampleBuffer;
}
