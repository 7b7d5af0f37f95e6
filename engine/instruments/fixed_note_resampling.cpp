// Pre-resampling of fixed-note samples: the whole sample is converted once, with cubic
// interpolation, to the rate at which one value per output frame sounds the fixed note.
#include <cmath>
#include <cstdint>

#include "engine/control/control_interface.h"
#include "engine/instruments/fixed_point.h"
#include "engine/instruments/note_frequencies.h"
#include "engine/instruments/patch_loader.h"
#include "engine/instruments/sample_data.h"
#include "engine/instruments/sample_interpolation.h"

namespace {

const char* const noteNames[12] = {"C", "C#", "D", "D#", "E", "F",
                                   "F#", "G", "G#", "A", "A#", "B"};

// Cubic interpolation between data[i] and data[i + 1], i = p >> 12; reads data[i - 1] to
// data[i + 2]. Overshoot beyond the 16-bit range is clamped.
int16_t interpolateCubic(const int16_t* data, int32_t p) {
    int32_t i = p >> 12;
    double x = double(p & 0xFFF) / 4096.0;
    double y0 = data[i - 1], y1 = data[i], y2 = data[i + 1], y3 = data[i + 2];
    double value = y1 + (x / 6.0) * ((-2.0 * y0 - 3.0 * y1 + 6.0 * y2 - y3) +
                                     x * (3.0 * (y0 - 2.0 * y1 + y2) +
                                          x * (-y0 + 3.0 * (y1 - y2) + y3)));
    value = std::trunc(value);
    if (value > 32767.0) return 32767;
    if (value < -32768.0) return -32768;
    return int16_t(value);
}

}  // namespace

void convertFixedNoteSample(InterfaceMode& ui, PatchSample& sample, int32_t outputRate) {
    int32_t note = sample.fixedNote;
    ui.message(EngineReport, 2, " * pre-resampling for note %d (%s%d)", note,
               noteNames[note % 12], (note & 0x7F) / 12);

    // The step at which the note would be played.
    double a = double(sample.sampleRate) * double(noteFrequencies[note & 0x7F]) /
               (double(sample.rootFreq) * double(outputRate));
    // A sample that cannot be converted (no usable rates, no data, a result too short to
    // interpolate or too long for the fixed-point length) is left as it is: the resampler
    // then plays it at the fixed note like any other sample.
    if (!(a > 0.0) || !std::isfinite(a) || sample.dataLength < 4096 || !sample.data) return;
    double exactLength = std::trunc(double(sample.dataLength) / a);
    if (exactLength > 2147483647.0) return;
    int32_t newLength = int32_t(exactLength);
    int32_t values = newLength >> 12;
    if (values < 3) return;

    const int16_t* data = sample.data;
    int16_t* converted = allocSampleData(ui, values);
    int16_t* out = converted;

    int32_t count = values - 1;
    int32_t step = (sample.dataLength - 4096) / count;
    int32_t p = step;
    count -= 1;
    *out++ = data[0];  // count is at least 1 here
    while (--count != 0) {
        *out++ = interpolateCubic(data, p);
        p += step;
    }
    *out++ = (p & 0xFFF) ? interpolateLinear(data, p) : data[p >> 12];
    // The length covers one value more than the conversion computes: it repeats the last.
    *out = out[-1];
    fillSampleGuards(converted, values);

    sample.dataLength = newLength;
    // Loop points come unchecked from the patch: they saturate rather than overflow.
    sample.loopStart = truncateToInt32(double(sample.loopStart) / a);
    sample.loopEnd = truncateToInt32(double(sample.loopEnd) / a);
    freeSampleData(sample.data);
    sample.data = converted;
    sample.sampleRate = 0;
}
