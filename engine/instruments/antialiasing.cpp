// A windowed-sinc low-pass filter (Kaiser window, about 70 dB down in its stop band) run over
// a sample's data once, when it is loaded.
#include "engine/instruments/antialiasing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/instruments/sample_data.h"

namespace {

// The stop band's depth, and the most taps a filter may have (a very low output rate asks for
// a steep filter; past this it is a little less steep, its stop band where it was).
constexpr double StopBandDecibels = 70.0;
constexpr int32_t MostTaps = 1023;
// The highest frequency that counts as audible.
constexpr double AudibleHertz = 20000.0;

// Zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-12) break;
    }
    return sum;
}

// The taps of a low-pass filter for the band (in cycles per value), an odd number of them,
// summing to 1.
std::vector<float> lowPassTaps(double pass, double stop) {
    double width = stop - pass;
    int32_t count = int32_t(std::ceil((StopBandDecibels - 7.95) / (14.36 * width))) + 1;
    count = std::min(count | 1, MostTaps);
    // Fewer taps than asked for widen the transition: keep the stop band where it starts.
    double reachable = (StopBandDecibels - 7.95) / (14.36 * (count - 1));
    double cutoff = stop - std::max(width, reachable) / 2.0;
    double beta = 0.1102 * (StopBandDecibels - 8.7);
    int32_t middle = count / 2;
    std::vector<double> taps(static_cast<size_t>(count));
    double sum = 0.0;
    for (int32_t n = 0; n < count; ++n) {
        double t = n - middle;
        double sinc = t == 0 ? 2.0 * cutoff
                             : std::sin(2.0 * std::numbers::pi * cutoff * t) /
                                   (std::numbers::pi * t);
        double ratio = middle > 0 ? t / middle : 0.0;
        double window =
            besselI0(beta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / besselI0(beta);
        taps[size_t(n)] = sinc * window;
        sum += taps[size_t(n)];
    }
    std::vector<float> normalised(static_cast<size_t>(count));
    for (int32_t n = 0; n < count; ++n) normalised[size_t(n)] = float(taps[size_t(n)] / sum);
    return normalised;
}

// The values a sample plays around its loop: before the loop's end as they are stored, from
// there on going round the loop (or to and fro in it).
struct PlayedValues {
    const std::vector<int16_t>& data;
    int32_t loopStart, loopEnd;  // whole values, the start before the end (when it loops)
    bool mirrored;

    // The value at index j of the played sequence, where the loop's values stand for those
    // that come round again.
    int16_t inLoop(int64_t j) const {
        int64_t length = loopEnd - loopStart;
        int64_t m;
        if (mirrored) {
            m = (j - loopStart) % (2 * length);
            if (m < 0) m += 2 * length;
            if (m > length) m = 2 * length - m;  // on the way back
        } else {
            m = (j - loopStart) % length;
            if (m < 0) m += length;
        }
        return stored(loopStart + m);
    }
    // The value stored at index j; zero outside the data.
    int16_t stored(int64_t j) const {
        return j >= 0 && j < int64_t(data.size()) ? data[size_t(j)] : 0;
    }
};

// Filters values [from, to) into `out`; `value` gives the value at any index the taps reach.
// Worked out a stretch of outputs at a time, one tap over the whole stretch after the other,
// so that the loop over the stretch runs in vectors.
template <typename Value>
void filterRange(const std::vector<float>& taps, int32_t from, int32_t to, Value value,
                 int16_t* out) {
    if (from >= to) return;
    constexpr int32_t Stretch = 1024;
    int32_t count = int32_t(taps.size());
    int32_t middle = count / 2;
    std::vector<float> window(size_t(to - from + count - 1));
    for (size_t k = 0; k < window.size(); ++k)
        window[k] = value(int64_t(from) - middle + int64_t(k));
    float sums[Stretch];
    for (int32_t first = from; first < to; first += Stretch) {
        int32_t n = std::min(Stretch, to - first);
        std::fill(sums, sums + n, 0.0f);
        const float* x = window.data() + (first - from);
        for (int32_t k = 0; k < count; ++k) {
            float tap = taps[size_t(k)];
            for (int32_t i = 0; i < n; ++i) sums[i] += tap * x[i + k];
        }
        for (int32_t i = 0; i < n; ++i)
            out[first + i] = int16_t(std::clamp(std::lround(sums[i]), -32768L, 32767L));
    }
}

}  // namespace

bool antialiasingBand(double step, int32_t outputRate, double& pass, double& stop) {
    if (!(step > 1.0) || !std::isfinite(step) || outputRate <= 0) return false;
    // A partial at f (in cycles per output frame) above the half rate folds to 1 - f: keep
    // every fold at or above the lesser of the half rate and the audible limit.
    double audible = AudibleHertz / outputRate;
    stop = std::max(0.5, 1.0 - audible) / step;
    pass = std::min(0.45, audible) / step;
    return stop < 0.5;
}

void antialiasSample(InterfaceMode& ui, PatchSample& sample, double step, int32_t outputRate) {
    double pass, stop;
    if (!antialiasingBand(step, outputRate, pass, stop) || !sample.data) return;
    int32_t count = sample.dataLength >> 12;
    if (count <= 0) return;
    std::vector<float> taps = lowPassTaps(pass, stop);
    ui.message(EngineReport, 3, " * anti-aliasing filter for a step of %.3f (%d taps)", step,
               int(taps.size()));

    const std::vector<int16_t> original(sample.data, sample.data + count);
    int32_t loopStart = std::clamp(sample.loopStart >> 12, 0, count);
    int32_t loopEnd = std::clamp(sample.loopEnd >> 12, 0, count);
    PlayedValues played{original, loopStart, loopEnd, (sample.modes & ModeBidirectional) != 0};
    if (!(sample.modes & ModeLoop) || loopEnd <= loopStart) {
        filterRange(taps, 0, count, [&](int64_t j) { return played.stored(j); }, sample.data);
    } else {
        // The way in: as stored, running on into the loop.
        filterRange(taps, 0, loopStart, [&](int64_t j) {
            return j < loopStart ? played.stored(j) : played.inLoop(j);
        }, sample.data);
        // The loop, which comes round again and again.
        filterRange(taps, loopStart, loopEnd, [&](int64_t j) { return played.inLoop(j); },
                    sample.data);
        // The tail after the loop, played once a note without envelope leaves the loop.
        filterRange(taps, loopEnd, count, [&](int64_t j) { return played.stored(j); },
                    sample.data);
    }
    fillSampleGuards(sample.data, count);
}
