// Pre-resampling of fixed-note samples to the output rate.
#include <gtest/gtest.h>

#include <vector>

#include "engine/instruments/patch_loader.h"
#include "engine/instruments/sample_data.h"
#include "tests/support/capture_interface.h"

namespace {


// A fixed-note sample holding `values`, stored the way the patch loader stores data.
PatchSample makeSample(const std::vector<int16_t>& values, int32_t sampleRate, int32_t rootFreq,
                       uint8_t fixedNote) {
    CaptureInterface capture;
    PatchSample sample{};
    int32_t count = int32_t(values.size());
    sample.data = allocSampleData(capture, count);
    for (int32_t i = 0; i < count; ++i) sample.data[i] = values[i];
    fillSampleGuards(sample.data, count);
    sample.dataLength = count << 12;
    sample.sampleRate = sampleRate;
    sample.rootFreq = rootFreq;
    sample.fixedNote = fixedNote;
    return sample;
}

std::vector<int16_t> valuesOf(const PatchSample& sample) {
    return std::vector<int16_t>(sample.data, sample.data + (sample.dataLength >> 12));
}

std::vector<int16_t> ramp(int32_t count, int32_t first, int32_t increment) {
    std::vector<int16_t> values;
    for (int32_t i = 0; i < count; ++i) values.push_back(int16_t(first + i * increment));
    return values;
}

}  // namespace

TEST(FixedNoteResampling, SameRateKeepsLengthAndValues) {
    CaptureInterface capture;
    const int32_t rate = 44100;
    std::vector<int16_t> values = ramp(100, -5000, 97);
    PatchSample sample = makeSample(values, 44100, 261626, 60);
    sample.loopStart = 10 << 12;
    sample.loopEnd = (20 << 12) + 0x800;

    convertFixedNoteSample(capture, sample, rate);

    EXPECT_TRUE(capture.has(" * pre-resampling for note 60 (C5)"));
    EXPECT_EQ(sample.sampleRate, 0);
    EXPECT_EQ(sample.dataLength, 100 << 12);
    EXPECT_EQ(sample.loopStart, 10 << 12);
    EXPECT_EQ(sample.loopEnd, (20 << 12) + 0x800);
    // 99 values are converted; the declared last one repeats the one before it.
    std::vector<int16_t> expected = values;
    expected[99] = values[98];
    EXPECT_EQ(valuesOf(sample), expected);
    // Converted data is guarded like loaded data.
    EXPECT_EQ(sample.data[-1], sample.data[0]);
    EXPECT_EQ(sample.data[100], 0);
    EXPECT_EQ(sample.data[101], 0);
    freeSampleData(sample.data);
}

TEST(FixedNoteResampling, HalfOutputRateHalvesTheLength) {
    CaptureInterface capture;
    const int32_t rate = 22050;
    PatchSample sample = makeSample(ramp(100, 0, 100), 44100, 261626, 60);
    sample.loopEnd = 51 << 12;

    convertFixedNoteSample(capture, sample, rate);

    ASSERT_EQ(sample.dataLength, 50 << 12);
    EXPECT_EQ(sample.loopEnd, (51 << 12) / 2);
    // step = (100 - 1) * 4096 / 49 = 8275; cubic interpolation reproduces a ramp exactly.
    std::vector<int16_t> converted = valuesOf(sample);
    for (int32_t k = 0; k < 48; ++k) EXPECT_EQ(converted[k], (100 * k * 8275) >> 12) << k;
    // The last computed value is linear at 48 * 8275 = 96 + 3984/4096: 9600 + 97.
    EXPECT_EQ(converted[48], 9697);
    EXPECT_EQ(converted[49], 9697);
    freeSampleData(sample.data);
}

TEST(FixedNoteResampling, CubicValuesAtTheEdgesAndOvershootClamped) {
    CaptureInterface capture;
    struct Case {
        const char* name;
        std::vector<int16_t> values;
        int32_t sampleRate;
        int32_t rate;
        std::vector<int16_t> expected;  // computed independently with exact fractions
    };
    std::vector<int16_t> square = {0, 0, 0, 32767, 32767, 32767, 32767, 0,
                                   0, 0, -32768, -32768, -32768, 0, 0, 0};
    const Case cases[] = {
        // Upsampling by 2: the first cubic value reads the value before the data (a copy
        // of the first); the last ones read past the end.
        {"upsampled ramp", ramp(6, 1000, 1000), 22050, 44100,
         {1000, 1390, 1893, 2363, 2817, 3271, 3726, 4180, 4634, 5192, 5543, 5543}},
        // Positions where the cubic curve leaves the 16-bit range (34735 and -33265) are
        // clamped instead of wrapping.
        {"overshooting square", square, 44100 * 4, 44100 * 3,
         {0, -1722, 24315, 32767, 32767, 5458, 956, -17969, -32768, -24357, 0, 0}},
    };
    for (const Case& c : cases) {
        const int32_t rate = c.rate;
        PatchSample sample = makeSample(c.values, c.sampleRate, 261626, 60);
        convertFixedNoteSample(capture, sample, rate);
        EXPECT_EQ(valuesOf(sample), c.expected) << c.name;
        freeSampleData(sample.data);
    }
}

TEST(FixedNoteResampling, SamplesTooShortOrUnusableStayUnconverted) {
    CaptureInterface capture;
    struct Case {
        const char* name;
        int32_t count;
        int32_t sampleRate;
        int32_t rootFreq;
        int32_t rate;
    };
    const Case cases[] = {
        {"two values", 2, 44100, 261626, 44100},
        {"one value", 1, 44100, 261626, 44100},
        {"five values halved to two", 5, 44100, 261626, 22050},
        {"no sample rate", 100, 0, 261626, 44100},
        {"no root frequency", 100, 44100, 0, 44100},
        {"length beyond the fixed-point range", 1000, 10, 261626, 44100},
    };
    for (const Case& c : cases) {
        const int32_t rate = c.rate;
        PatchSample sample = makeSample(ramp(c.count, 1, 1), c.sampleRate, c.rootFreq, 60);
        int16_t* data = sample.data;
        convertFixedNoteSample(capture, sample, rate);
        EXPECT_EQ(sample.data, data) << c.name;
        EXPECT_EQ(sample.dataLength, c.count << 12) << c.name;
        EXPECT_EQ(sample.sampleRate, c.sampleRate) << c.name;
        freeSampleData(sample.data);
    }
}
