#include "engine/effects/reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/effects/vector_versions.h"

namespace {

constexpr double ReferenceRate = 44100.0;
// Delays at 44100 Hz, in frames: no two share a factor, so their echoes rarely coincide.
constexpr int32_t LineDelays[Reverb::Lines] = {1031, 1153, 1327, 1427, 1559, 1709, 1867, 1997};
constexpr int32_t DiffuserDelays[2] = {113, 337};
constexpr float DiffuserGain = 0.6f;
// Seconds for the low frequencies of the tail to fall by 60 dB.
constexpr double DecaySeconds = 2.0;
// Each line's low-pass keeps this share of a pass's level at DampedHertz (and loses more
// above, nothing below), whatever the rate: at 22050 Hz it takes 0.3 of the previous value,
// and the highest frequencies lose a little over half their level on every pass.
constexpr double DampedHertz = 22050.0 / 8;
constexpr double DampedPower = 0.58 + 0.42 * 0.70710678118654752;  // |0.7 + 0.3 e^-i pi/4|^2

// The share of the previous value that gives the low-pass that response at `rate` Hz: the
// power of 1 - d + d e^-iw is 1 - 2 d (1 - d)(1 - cos w). At rates so low that no share
// reaches it, the mean of the two.
float dampingAt(double rate) {
    double w = 2.0 * std::numbers::pi * std::min(DampedHertz / rate, 0.5);
    double product = (1.0 - DampedPower) / (2.0 * (1.0 - std::cos(w)));
    return float(product >= 0.25 ? 0.5 : 0.5 * (1.0 - std::sqrt(1.0 - 4.0 * product)));
}
// Output scale at level 1: a steady sound sent at full level, most of its energy below 2 kHz
// as music has it, comes back about 10 dB below its dry level on each side.
constexpr float OutputScale = 0.21f;
// The tail is over when it has fallen by 200 dB from the loudest possible input: below half
// a step of the mix buffer.
constexpr double TailDecibels = 200.0;

// The input through an all-pass filter, in place: v[t] = x[t] + g v[t - M],
// y[t] = v[t - M] - g v[t] (`delayed` is v[t - M], written before the run).
EFFECTS_VECTOR_VERSIONS void diffuse(float* x, float* v, const float* delayed, int32_t frames) {
    for (int32_t t = 0; t < frames; ++t) {
        v[t] = x[t] + DiffuserGain * delayed[t];
        x[t] = delayed[t] - DiffuserGain * v[t];
    }
}

// The same from `input` into `x`: the first filter's, which so spares a copy of the input.
EFFECTS_VECTOR_VERSIONS void diffuseFrom(const float* __restrict input, float* __restrict x,
                                         float* __restrict v, const float* __restrict delayed,
                                         int32_t frames) {
    for (int32_t t = 0; t < frames; ++t) {
        v[t] = input[t] + DiffuserGain * delayed[t];
        x[t] = delayed[t] - DiffuserGain * v[t];
    }
}

// Where a run of the eight lines reads (each line's values a delay and a delay plus one back)
// and writes.
struct LineRun {
    const float* newer[Reverb::Lines];
    const float* older[Reverb::Lines];
    float* fed[Reverb::Lines];
    const float* gains;
    float damping;
};

// Each line's output through its low-pass and feedback gain, mixed by the matrix (a fast
// Hadamard transform in three stages of butterflies), fed back with the input `x`; the left and
// right outputs are rows 1 and 2 of the mixed values (+-+-+-+- and ++--++--). One pass over the
// run, the eight lines side by side, written out line by line so that the loop over the frames
// is the innermost one and becomes vector code, eight or four frames at a time.
EFFECTS_VECTOR_VERSIONS void runLines(const LineRun& run, const float* x, float* left,
                                      float* right, float outputGain, int32_t frames) {
    const float* const* newer = run.newer;
    const float* const* older = run.older;
    float* const* fed = run.fed;
    const float* g = run.gains;
    const float damping = run.damping;
    const float kept = 1.0f - damping;
#define REVERB_LINE(k) float a##k = g[k] * (kept * newer[k][t] + damping * older[k][t])
#define REVERB_BUTTERFLY(i, j) \
    do {                         \
        float sum = a##i + a##j; \
        a##j = a##i - a##j;      \
        a##i = sum;              \
    } while (0)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC ivdep
#endif
    for (int32_t t = 0; t < frames; ++t) {
        REVERB_LINE(0); REVERB_LINE(1); REVERB_LINE(2); REVERB_LINE(3);
        REVERB_LINE(4); REVERB_LINE(5); REVERB_LINE(6); REVERB_LINE(7);
        REVERB_BUTTERFLY(0, 4); REVERB_BUTTERFLY(1, 5);
        REVERB_BUTTERFLY(2, 6); REVERB_BUTTERFLY(3, 7);
        REVERB_BUTTERFLY(0, 2); REVERB_BUTTERFLY(1, 3);
        REVERB_BUTTERFLY(4, 6); REVERB_BUTTERFLY(5, 7);
        REVERB_BUTTERFLY(0, 1); REVERB_BUTTERFLY(2, 3);
        REVERB_BUTTERFLY(4, 5); REVERB_BUTTERFLY(6, 7);
        left[t] += outputGain * a1;
        right[t] += outputGain * a2;
        float in = x[t];
        fed[0][t] = a0 + in; fed[1][t] = a1 - in; fed[2][t] = a2 - in; fed[3][t] = a3 + in;
        fed[4][t] = a4 + in; fed[5][t] = a5 - in; fed[6][t] = a6 - in; fed[7][t] = a7 + in;
    }
#undef REVERB_LINE
#undef REVERB_BUTTERFLY
}

}  // namespace

void Reverb::configure(int32_t rate) {
    rate = std::max(rate, 1);
    double scale = rate / ReferenceRate;
    int32_t shortest = MaxLineRun;
    for (int32_t k = 0; k < Lines; ++k) {
        lineDelays_[k] = std::max(2, int32_t(std::lround(LineDelays[k] * scale)));
        // The low-pass reads one value further back.
        lines_[k].configure(lineDelays_[k] + 1);
        // Per pass through the line, its share of 60 dB in DecaySeconds; the matrix's scale
        // 1 / sqrt(8) keeps it lossless.
        double perPass = std::pow(10.0, -3.0 * lineDelays_[k] / (DecaySeconds * rate));
        feedbackGains_[k] = float(perPass / std::sqrt(double(Lines)));
        shortest = std::min(shortest, lineDelays_[k]);
    }
    for (int32_t k = 0; k < Diffusers; ++k) {
        diffuserDelays_[k] = std::max(1, int32_t(std::lround(DiffuserDelays[k] * scale)));
        diffusers_[k].configure(diffuserDelays_[k]);
    }
    lineRun_ = shortest;
    damping_ = dampingAt(rate);
    tail_.setLength(int32_t(std::min(TailDecibels / 60.0 * DecaySeconds * rate, 1e9)));
    outputGain_ = OutputScale * level_;
    reset();
}

void Reverb::reset() {
    for (auto& line : lines_) line.clear();
    for (auto& diffuser : diffusers_) diffuser.clear();
    tail_.goIdle();
}

void Reverb::setLevel(float level) {
    level_ = effectLevel(level);
    outputGain_ = OutputScale * level_;
}

void Reverb::process(const float* input, float* left, float* right, int32_t frames) {
    if (!tail_.sounds(input != nullptr, frames)) return;
    for (int32_t done = 0; done < frames;) {
        int32_t n = std::min(MaxBlock, frames - done);
        processBlock(input ? input + done : nullptr, left + done, right + done, n);
        done += n;
    }
    if (tail_.over()) reset();
}

void Reverb::processBlock(const float* input, float* left, float* right, int32_t frames) {
    // The all-pass filters see only the input, so each goes through the whole block before
    // the lines, in runs of up to its own delay; the lines then take runs of up to theirs.
    float* x = diffused_;
    if (!input) std::fill(x, x + frames, 0.0f);
    for (int32_t k = 0; k < Diffusers; ++k) {
        for (int32_t done = 0; done < frames;) {
            int32_t n = std::min(diffuserDelays_[k], frames - done);
            float* v = diffusers_[k].writeRun(n);
            const float* delayed = diffusers_[k].past(diffuserDelays_[k]);
            if (k == 0 && input)
                diffuseFrom(input + done, x + done, v, delayed, n);
            else
                diffuse(x + done, v, delayed, n);
            diffusers_[k].advance(n);
            done += n;
        }
    }
    for (int32_t done = 0; done < frames;) {
        int32_t n = std::min(lineRun_, frames - done);
        LineRun run;
        for (int32_t k = 0; k < Lines; ++k) {
            run.fed[k] = lines_[k].writeRun(n);
            run.newer[k] = lines_[k].past(lineDelays_[k]);
            run.older[k] = lines_[k].past(lineDelays_[k] + 1);
        }
        run.gains = feedbackGains_;
        run.damping = damping_;
        runLines(run, x + done, left + done, right + done, outputGain_, n);
        for (auto& line : lines_) line.advance(n);
        done += n;
    }
}
