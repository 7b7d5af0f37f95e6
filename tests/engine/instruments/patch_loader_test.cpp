/*
 * Drives loadPatch through a fixture that writes a GF1 patch with the test writer into a temporary
 * folder and loads it at 44100 Hz, control ratio 22, fast decay. The tests then check the
 * converted PatchSample fields and the messages the capture interface received. The fixture holds
 * at most one instrument: each load releases the previous one, and TearDown releases the last.
 * Failure tests also compare open descriptor counts before and after, so that every error path
 * must close the file. Envelope rate arithmetic is checked on its own through envelopeRateOf.
 */
#include "engine/instruments/patch_loader.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/config/file_search.h"
#include "engine/instruments/patch_conversions.h"
#include "output/output_mode.h"
#include "tests/support/capture_interface.h"
#include "tests/support/gf1_patch_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor opendir
// holds. Callers only compare two counts, so those constant extras cancel out.
int openFileCount() {
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (readdir(fds)) ++count;
        closedir(fds);
    }
    return count;
}

// dataLength holds the value count in 12-bit fixed point, so shifting right by 12 recovers the
// count: 50 * 4096 >> 12 = 50.
std::vector<int16_t> valuesOf(const PatchSample& sample) {
    return std::vector<int16_t>(sample.data, sample.data + (sample.dataLength >> 12));
}

// int32_t values, so the same ramp can feed 8-bit, unsigned and 16-bit storage forms; here it
// gives 0, 100, 200 and so on.
std::vector<int32_t> ramp(int32_t count) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < count; ++i) values.push_back(i * 100);
    return values;
}

// Loads patches at 44100 Hz, control ratio 22, fast decay: the arithmetic's reference point.
class PatchLoaderTest : public ::testing::Test {
protected:
    // releaseInstrument is also called with nullptr, here and in load before the first load, so
    // the fixture needs no null check.
    void TearDown() override { releaseInstrument(instrument); }

    // Writes `patch` as name.pat and loads it with the given options (all "not given").
    PatchInstrument* load(const Gf1Patch& patch, int32_t panning = -1,
                          int32_t amplification = -1, int32_t fixedNote = -1,
                          int32_t stripLoop = -1, int32_t stripEnvelope = -1,
                          int32_t stripTail = -1) {
        // Every load rewrites the same test.pat, which is why failure messages in the tests name
        // dir.file("test.pat").
        std::string path = writeGf1Patch(dir.file("test.pat"), patch);
        // Releasing first keeps one instrument per fixture; a failed load leaves instrument null,
        // and TearDown then releases nothing.
        releaseInstrument(instrument);
        instrument = loadPatch(loading, path.c_str(), panning, amplification, fixedNote,
                               stripLoop, stripEnvelope, stripTail);
        return instrument;
    }
    // Loads a patch holding just `sample`, optionally with an amplification, and returns a
    // reference into the fixture's instrument that stays valid until the next load or TearDown.
    PatchSample& only(const Gf1Sample& sample, int32_t amplification = -1) {
        Gf1Patch patch;
        patch.samples = {sample};
        load(patch, -1, amplification);
        EXPECT_NE(instrument, nullptr);
        EXPECT_EQ(instrument ? instrument->sampleCount : 0, 1);
        return instrument->samples[0];
    }

    TempDir dir;
    CaptureInterface capture;
    SearchPath searchPath;
    // The search path starts empty, so a relative name is only found after a test adds a folder to
    // it.
    PatchLoading loading{capture, searchPath, 44100, 22, true};
    PatchInstrument* instrument = nullptr;
};

// The two top bits of a rate scale its low six bits: 0x3F gives 63 * 512 and 0xC1 gives 1 * 1,
// then the product is multiplied by control ratio and 1024. Slow decay halves the result, and
// halving the output rate doubles it. Clamping happens only where int32 would overflow: 16 * 512 *
// 255 * 1024 = 2,139,095,040 still fits, while 17 * 512 * 255 * 1024 = 2,272,788,480 does not and
// becomes EnvelopeLevelMax. 0x3F at ratio 44 stays unclamped although it is above the level range.
TEST(PatchConversions, EnvelopeRatesKeepTheirArithmeticAndClampWhereItOverflows) {
    struct Case {
        uint8_t rate;
        int32_t outputRate, ratio;
        bool fast;
        int32_t expected;
    };
    for (const Case& c : std::vector<Case>{
             {0x3F, 44100, 22, true, 726'663'168},  // 63 * 512 * 22 * 1024
             {0xC1, 44100, 22, true, 22'528},       // 1 * 22 * 1024
             {0x3F, 44100, 22, false, 363'331'584},
             {0x3F, 22050, 22, true, 1'453'326'336},  // twice per frame at half the rate
             {0x3F, 44100, 44, true, 1'453'326'336},  // above the level range, no overflow
             {0x10, 44100, 255, true, 2'139'095'040},  // largest that fits: unchanged
             {0x11, 44100, 255, true, EnvelopeLevelMax},
             {0x21, 44100, 255, true, EnvelopeLevelMax},
             {0x3F, 44100, 255, true, EnvelopeLevelMax},
             {0x00, 44100, 255, true, 0},
         }) {
        // The rate byte is printed in hex so that a failing case names the byte as written in the
        // table.
        EXPECT_EQ(envelopeRateOf(c.rate, c.outputRate, c.ratio, c.fast), c.expected)
            << std::hex << int(c.rate) << std::dec << " at " << c.outputRate << "/" << c.ratio;
    }
}

TEST_F(PatchLoaderTest, ConvertsEnvelopeTremoloAndVibratoForRateAndControlRatio) {
    Gf1Sample sample{.values = ramp(10), .modes = Mode16Bit | ModeLoop | ModeEnvelope,
                     .loopStart = 2, .loopEnd = 16};
    sample.envelopeRates = {0x3F, 0xC1, 0x20, 0x08, 0x08, 0x08};
    sample.envelopeOffsets = {250, 240, 230, 20, 10, 0};
    sample.tremoloSweep = 10, sample.tremoloRate = 50, sample.tremoloDepth = 30;
    sample.vibratoSweep = 10, sample.vibratoRate = 50, sample.vibratoDepth = 40;
    PatchSample& s = only(sample);

    // The first two rates match the 0x3F and 0xC1 fast-decay cases of envelopeRateOf at 44100 Hz
    // and ratio 22.
    EXPECT_EQ(s.envelopeRate[0], 726'663'168);
    EXPECT_EQ(s.envelopeRate[1], 22'528);
    // Offsets are shifted left by 22 into the envelope level scale, so an offset of 0 stays 0.
    EXPECT_EQ(s.envelopeOffset[0], 250 << 22);
    EXPECT_EQ(s.envelopeOffset[5], 0);
    // 22*38*65536 / (44100*10); 22*1024*50*32 / (38*44100); 38*44100 / (50*64);
    // 523*38*65536 / (10*44100).
    EXPECT_EQ(s.tremoloSweepStep, 124);
    // Integer division truncates each formula above: for example, 54,788,096 / 441,000 is 124.2
    // and gives 124.
    EXPECT_EQ(s.tremoloPhaseStep, 21);
    // Depths pass through unconverted, unlike the sweep and rate fields.
    EXPECT_EQ(s.tremoloDepth, 30);
    EXPECT_EQ(s.vibratoStepPeriod, 523);
    EXPECT_EQ(s.vibratoSweepStep, 2953);
    EXPECT_EQ(s.vibratoDepth, 40);
    EXPECT_TRUE(capture.has(" * tremolo: sweep 124, phase 21, depth 30"));
    EXPECT_TRUE(capture.has(" * vibrato: sweep 2953, ctl 523, depth 40"));
}

// A zero depth for tremolo, or a zero rate for vibrato, clears all three fields of that effect
// even though the sweep and the other value are nonzero.
TEST_F(PatchLoaderTest, ARateOrDepthOfZeroMeansNoTremoloOrVibrato) {
    Gf1Sample sample{.values = ramp(4)};
    sample.tremoloSweep = 10, sample.tremoloRate = 50, sample.tremoloDepth = 0;
    sample.vibratoSweep = 10, sample.vibratoRate = 0, sample.vibratoDepth = 40;
    PatchSample& s = only(sample);
    EXPECT_EQ(s.tremoloSweepStep | s.tremoloPhaseStep | s.tremoloDepth, 0);
    EXPECT_EQ(s.vibratoSweepStep | s.vibratoStepPeriod | s.vibratoDepth, 0);
    EXPECT_TRUE(capture.has(" * no tremolo"));
    EXPECT_TRUE(capture.has(" * no vibrato"));
}

TEST_F(PatchLoaderTest, FindsTheNameWithItsExtensionAlongThePathAndSaysWhereItWas) {
    std::string path =
        writeGf1Patch(dir.file("lib/piano.pat"), Gf1Patch{.samples = {{.values = ramp(4)}}});
    // The name is given without extension; the loader finds lib/piano.pat only because lib is on
    // the search path.
    searchPath.add(capture, dir.file("lib").c_str());
    // Capturing stdout checks that the loader prints nothing directly.
    testing::internal::CaptureStdout();
    instrument = loadPatch(loading, "piano", -1, -1, -1, -1, -1, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // notices go to the interface
    ASSERT_NE(instrument, nullptr);
    EXPECT_TRUE(capture.has("Loading instrument " + path));

    // A relative name is never taken from the current folder, where anyone may leave a file.
    writeGf1Patch(dir.file("organ.pat"), Gf1Patch{.samples = {{.values = ramp(4)}}});
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(loadPatch(loading, "organ", -1, -1, -1, -1, -1, -1), nullptr);
    EXPECT_TRUE(capture.has("Instrument `organ' can't be found."));
    // A null name yields nullptr instead of a search.
    EXPECT_EQ(loadPatch(loading, nullptr, -1, -1, -1, -1, -1, -1), nullptr);
}

TEST_F(PatchLoaderTest, AcceptsBothMagicsOnlyWithTheExactIdentifier) {
    struct Case {
        std::string magic, id;
        bool loads;
    };
    for (const Case& c : std::vector<Case>{{"GF1PATCH110", "ID#000002", true},
                                           {"GF1PATCH100", "ID#000002", true},
                                           {"GF1PATCH120", "ID#000002", false},
                                           {"GF1PATCH110", "ID#000003", false},
                                           {"GF1PATCH110x", "ID#000002", false},  // byte 11
                                           {"GF1PATCH110", "ID#0000021", false}}) {  // byte 21
        // Messages are cleared per case, so the contains check below sees only this case's output.
        capture.messages.clear();
        Gf1Patch patch{.magic = c.magic, .id = c.id, .samples = {{.values = ramp(4)}}};
        // The open-file count must be the same after the load whether it succeeded or failed.
        int before = openFileCount();
        EXPECT_EQ(load(patch) != nullptr, c.loads) << c.magic << " " << c.id;
        EXPECT_EQ(capture.contains(": not an instrument"), !c.loads) << c.magic << " " << c.id;
        EXPECT_EQ(openFileCount(), before);
    }
}

TEST_F(PatchLoaderTest, RefusesShortHeadersAndMoreThanOneInstrumentOrLayer) {
    struct Case {
        Gf1Patch patch;
        std::string message;
    };
    std::string path = dir.file("test.pat");
    for (const Case& c : std::vector<Case>{
             {{.truncateTo = 238}, path + ": not an instrument"},
             {{.instruments = 2}, "Can't handle patches with 2 instruments"},
             {{.layers = 3}, "Can't handle instruments with 3 layers"}}) {
        capture.messages.clear();
        int before = openFileCount();
        EXPECT_EQ(load(c.patch), nullptr);
        EXPECT_TRUE(capture.has(c.message)) << c.message;
        EXPECT_EQ(openFileCount(), before) << c.message;
    }
}

// Counts of zero for instruments or layers still load; a patch with no samples yields a non-null
// instrument with sampleCount 0.
TEST_F(PatchLoaderTest, ZeroInstrumentsLayersOrSamplesAreAccepted) {
    ASSERT_NE(load({.instruments = 0, .layers = 0, .samples = {{.values = ramp(4)}}}), nullptr);
    EXPECT_EQ(instrument->sampleCount, 1);
    ASSERT_NE(load({}), nullptr);
    EXPECT_EQ(instrument->sampleCount, 0);
}

// 8-bit values move to the high byte and unsigned forms flip the top bit. Unsigned 0xFF becomes
// 0x7F << 8 = 32512, signed 0xFF becomes -1 << 8 = -256, and unsigned 16-bit 0x8000 becomes 0.
TEST_F(PatchLoaderTest, BringsEveryStorageFormToSigned16Bit) {
    struct Case {
        uint8_t modes;
        std::vector<int32_t> stored;
        std::vector<int16_t> expected;
    };
    for (const Case& c : std::vector<Case>{
             {ModeUnsigned, {0x80, 0xFF, 0x00}, {0, 32512, -32768}},
             {0, {0x00, 0x7F, 0x80, 0xFF}, {0, 32512, -32768, -256}},
             {Mode16Bit | ModeUnsigned, {0x8000, 0xFFFF, 0x0000}, {0, 32767, -32768}},
             {Mode16Bit, {0x1234, -2, -32768}, {0x1234, -2, -32768}}}) {
        PatchSample& s = only({.values = c.stored, .modes = c.modes});
        EXPECT_EQ(valuesOf(s), c.expected) << "modes " << int(c.modes);
        int32_t n = int32_t(c.expected.size());
        // Lengths are value counts in 12-bit fixed point, so each value adds 4096.
        EXPECT_EQ(s.dataLength, n * 4096);
        // Guard values for the interpolations: the first value before, zeros after.
        EXPECT_EQ(s.data[-1], s.data[0]);
        EXPECT_EQ(s.data[n], 0);
        EXPECT_EQ(s.data[n + 1], 0);
    }
}

// For 8-bit data, byte offsets are already value indices. The low nibble of the fraction byte goes
// to the start and the high nibble to the end, each scaled by 256 in the 4096 scale: 0x84 gives
// start + 4 * 256 and end + 8 * 256.
TEST_F(PatchLoaderTest, EightBitLoopPointsFollowTheDoubledData) {
    PatchSample& s = only({.values = ramp(100), .modes = ModeLoop, .loopStart = 20,
                           .loopEnd = 80, .fractions = 0x84});
    EXPECT_EQ(s.dataLength, 100 * 4096);
    EXPECT_EQ(s.loopStart, 20 * 4096 + 4 * 256);
    EXPECT_EQ(s.loopEnd, 80 * 4096 + 8 * 256);
}

TEST_F(PatchLoaderTest, ReversesBackwardSamplesAndMirrorsTheLoop) {
    // 50 values (100 bytes), loop from byte 10 to byte 70.
    PatchSample& s = only({.values = ramp(50), .modes = Mode16Bit | ModeBackward,
                           .loopStart = 10, .loopEnd = 70});
    std::vector<int16_t> values = valuesOf(s);
    ASSERT_EQ(values.size(), 50u);
    // The ramp 0..4900 comes back reversed.
    EXPECT_EQ(values.front(), 4900);
    EXPECT_EQ(values.back(), 0);
    // The guard before the data copies the new first value, not the old one.
    EXPECT_EQ(s.data[-1], 4900);
    EXPECT_EQ(s.loopStart, 15 * 4096);  // byte 100 - 70
    EXPECT_EQ(s.loopEnd, 45 * 4096);    // byte 100 - 10
    // Reversal clears the backward flag and leaves an ordinary forward loop.
    EXPECT_EQ(s.modes & (ModeLoop | ModeBackward), ModeLoop);
    bool reported = false;
    for (const CapturedMessage& m : capture.messages)
        reported |= m.text == "Reverse loop in " + dir.file("test.pat") && m.level == 0;
    EXPECT_TRUE(reported);
}

TEST_F(PatchLoaderTest, VolumeComesFromThePeakUnlessAmplificationIsGiven) {
    struct Case {
        std::vector<int32_t> values;
        int32_t amplification;
        float volume;
    };
    for (const Case& c : std::vector<Case>{{{0, 16384, -100}, -1, 2.0f},
                                           {{0, -16384, 100}, -1, 2.0f},
                                           {{-32768, 5}, -1, 1.0f},
                                           {{0, 0, 0}, -1, 1.0f},  // silence: nothing to do
                                           {{0, 16384}, 100, 1.0f},
                                           {{0, 16384}, 250, 2.5f}}) {
        capture.messages.clear();
        EXPECT_EQ(only({.values = c.values}, c.amplification).volume, c.volume)
            << c.amplification;
        EXPECT_EQ(capture.contains(" * volume comp: "), c.amplification == -1);
    }
}

// A patch panning of 0..15 maps to pan * 8 + 4: 7 gives 60 and 15 gives 124. An argument replaces
// it, and 200 comes out as 72, which is 200 - 128.
TEST_F(PatchLoaderTest, PanningComesFromThePatchOrTheArgument) {
    struct Case {
        uint8_t patchPanning;
        int32_t argument;
        int32_t expected;
    };
    for (const Case& c : std::vector<Case>{{7, -1, 60}, {0, -1, 4}, {15, -1, 124},
                                           {7, 100, 100}, {7, 200, 72}}) {
        Gf1Patch patch{.samples = {{.values = ramp(2), .panning = c.patchPanning}}};
        ASSERT_NE(load(patch, c.argument), nullptr);
        EXPECT_EQ(instrument->samples[0].panning, c.expected) << c.argument;
    }
}

// The table's rules are as follows. No loop drops sustain and envelope. All rates 0x3F, or a last
// offset of 100, drops the envelope but adds sustain. A bidirectional loop without sustain drops
// the envelope. stripEnvelope 0 keeps the envelope even without a loop. stripLoop 1 removes loop,
// bidirectional and sustain flags.
TEST_F(PatchLoaderTest, DecidesLoopAndEnvelopeFromModesRatesAndOptions) {
    const std::array<uint8_t, 6> allRates3F = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    struct Case {
        const char* what;
        uint8_t modes;
        int32_t stripLoop, stripEnvelope;
        std::array<uint8_t, 6> rates;
        uint8_t lastOffset;
        uint8_t expectedModes;
        const char* message;  // level 3, or "" for none of the decision texts
    };
    const uint8_t M = Mode16Bit;
    for (const Case& c : std::vector<Case>{
             {"no loop", M | ModeSustain | ModeEnvelope, -1, -1, {}, 0, M,
              " - No loop, removing sustain and envelope"},
             {"rates all 0x3F", M | ModeLoop | ModeEnvelope, -1, -1, allRates3F, 0,
              M | ModeLoop | ModeSustain, " - Weirdness, removing envelope"},
             {"last offset 100", M | ModeLoop | ModeEnvelope, -1, -1, {}, 100,
              M | ModeLoop | ModeSustain, " - Weirdness, removing envelope"},
             {"bidirectional, no sustain", M | ModeBidirectional | ModeEnvelope, -1, -1, {}, 0,
              M | ModeBidirectional, " - No sustain, removing envelope"},
             {"looped, sustained", M | ModeLoop | ModeEnvelope, -1, -1, {}, 99,
              M | ModeLoop | ModeSustain | ModeEnvelope, ""},
             {"kept without loop", M | ModeEnvelope, -1, 0, {}, 0, M | ModeEnvelope, ""},
             {"stripped", M | ModeLoop | ModeEnvelope, -1, 1, {}, 0,
              M | ModeLoop | ModeSustain, " - Removing envelope"},
             {"loop stripped", M | ModeLoop | ModeBidirectional | ModeEnvelope, 1, 0, {}, 0,
              M | ModeEnvelope, " - Removing loop and/or sustain"},
         }) {
        capture.messages.clear();
        Gf1Sample sample{.values = ramp(50), .modes = c.modes, .loopStart = 20, .loopEnd = 80};
        // An empty rates array leaves the writer's default rates in place; only allRates3F
        // overrides them.
        if (c.rates[0] != 0) sample.envelopeRates = c.rates;
        sample.envelopeOffsets[5] = c.lastOffset;
        ASSERT_NE(load({.samples = {sample}}, -1, -1, -1, c.stripLoop, c.stripEnvelope), nullptr)
            << c.what;
        EXPECT_EQ(int(instrument->samples[0].modes), int(c.expectedModes)) << c.what;
        std::vector<std::string> decisions;
        // Only messages starting with " - " count as decisions, and each case expects at most one
        // of them.
        for (const CapturedMessage& m : capture.messages)
            if (m.text.rfind(" - ", 0) == 0) decisions.push_back(m.text);
        EXPECT_EQ(decisions, *c.message ? std::vector<std::string>{c.message}
                                        : std::vector<std::string>{})
            << c.what;
    }
}

// Loop end 80 bytes is 40 16-bit values; fraction 0x30 puts 3 in the end's nibble, so the data is
// cut to 40 * 4096 + 3 * 256.
TEST_F(PatchLoaderTest, StripTailEndsTheDataAtTheLoopEnd) {
    Gf1Patch patch{.samples = {{.values = ramp(50), .modes = Mode16Bit | ModeLoop,
                                .loopStart = 20, .loopEnd = 80, .fractions = 0x30}}};
    ASSERT_NE(load(patch, -1, -1, -1, -1, -1, 1), nullptr);
    EXPECT_EQ(instrument->samples[0].dataLength, 40 * 4096 + 3 * 256);
    EXPECT_TRUE(capture.has(" - Stripping tail"));
}

// A sample rate of 0 marks a converted sample. Conversion needs a fixed note and no loop left
// after the options, so stripLoop 1 allows it on a looping sample. A fixed note of -1 is stored as
// 0.
TEST_F(PatchLoaderTest, AFixedNoteSampleIsPreResampledOnlyWhenItDoesNotLoop) {
    struct Case {
        uint8_t modes;
        int32_t fixedNote, stripLoop;
        bool converted;
    };
    for (const Case& c : std::vector<Case>{{Mode16Bit, 60, -1, true},
                                           {Mode16Bit | ModeLoop, 60, -1, false},
                                           {Mode16Bit | ModeLoop, 60, 1, true},
                                           {Mode16Bit, -1, -1, false}}) {
        capture.messages.clear();
        // Recorded at 44100 Hz at middle C: note 60 at 44100 Hz keeps the length.
        Gf1Patch patch{.samples = {{.values = ramp(50), .modes = c.modes, .loopStart = 20,
                                    .loopEnd = 80}}};
        ASSERT_NE(load(patch, -1, -1, c.fixedNote, c.stripLoop), nullptr);
        const PatchSample& s = instrument->samples[0];
        EXPECT_EQ(s.fixedNote, c.fixedNote == -1 ? 0 : c.fixedNote);
        EXPECT_EQ(s.sampleRate, c.converted ? 0 : 44100) << int(c.modes) << " " << c.stripLoop;
        EXPECT_EQ(s.dataLength, 50 * 4096);
        EXPECT_EQ(capture.has(" * pre-resampling for note 60 (C5)"), c.converted);
    }
}

// Out-of-range points are clamped to 0 and 50 * 4096, including INT32 extremes, and an end
// fraction past the last value is clamped too. When the end is not after the start, the loop is
// dropped and the points stay unclamped. For example, 40..41 bytes with 0x08 gives start 20 * 4096
// + 2048 and end 20 * 4096, since 41 bytes hold 20 values.
TEST_F(PatchLoaderTest, LoopPointsAreKeptInsideTheData) {
    struct Case {
        int32_t loopStart, loopEnd;
        uint8_t fractions;
        int32_t expectedStart, expectedEnd;
        bool loops, clamped;
    };
    // 50 values, 100 bytes.
    for (const Case& c : std::vector<Case>{
             {-40, 1000, 0, 0, 50 * 4096, true, true},
             {20, 100, 0xF0, 10 * 4096, 50 * 4096, true, true},  // fraction reaches past the end
             {INT32_MIN, INT32_MAX, 0, 0, 50 * 4096, true, true},
             {80, 20, 0, 40 * 4096, 10 * 4096, false, false},  // end before start: no loop
             {40, 41, 0x08, 20 * 4096 + 2048, 20 * 4096, false, false},  // start's fraction later
         }) {
        capture.messages.clear();
        PatchSample& s = only({.values = ramp(50), .modes = Mode16Bit | ModeLoop |
                                                            ModeBidirectional,
                               .loopStart = c.loopStart, .loopEnd = c.loopEnd,
                               .fractions = c.fractions});
        EXPECT_EQ(s.loopStart, c.expectedStart) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(s.loopEnd, c.expectedEnd) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ((s.modes & (ModeLoop | ModeBidirectional)) != 0, c.loops);
        EXPECT_EQ(capture.has(" - Loop end not after loop start, removing loop"), !c.loops);
        EXPECT_EQ(capture.has(" - Loop points outside the data, clamped"), c.clamped);
    }
}

TEST_F(PatchLoaderTest, AnOddSixteenBitLengthDropsTheHalfValueAndStaysInStep) {
    Gf1Sample odd{.values = {100, 200, 300}, .dataLength = 5};  // 6 bytes written, 5 declared
    Gf1Patch patch{.samples = {odd, {.values = {7, 8}}}};
    // The sixth byte belongs to nobody: drop it so that the second header follows the fifth.
    std::string bytes = gf1PatchBytes(patch);
    // Index 5 after both headers is the sixth data byte, the one past the 5 declared bytes.
    size_t sixth = Gf1HeaderSize + Gf1SampleHeaderSize + 5;
    bytes.erase(sixth, 1);
    std::string path = dir.write("odd.pat", bytes);
    instrument = loadPatch(loading, path.c_str(), -1, -1, -1, -1, -1, -1);
    ASSERT_NE(instrument, nullptr);
    // The 5 declared bytes give two values and the odd byte is consumed, so the next header is
    // read right after it.
    EXPECT_EQ(valuesOf(instrument->samples[0]), (std::vector<int16_t>{100, 200}));
    EXPECT_EQ(valuesOf(instrument->samples[1]), (std::vector<int16_t>{7, 8}));
}

TEST_F(PatchLoaderTest, AFailedSampleReleasesEverythingAndClosesTheFile) {
    Gf1Sample good{.values = ramp(20)};
    // With 16-bit defaults, 20 values are 40 bytes: this is the offset where the second sample's
    // data starts.
    size_t secondData = Gf1HeaderSize + 2 * Gf1SampleHeaderSize + 40;
    struct Case {
        Gf1Patch patch;
        std::vector<std::string> messages;
    };
    std::string name = dir.file("test.pat");
    // Case by case: the second sample's data is one byte short, the file is cut early in the first
    // sample, a third declared sample hits the end of the file, and four cases have invalid
    // length, rate or root frequency fields. Each must release the samples already read.
    for (const Case& c : std::vector<Case>{
             {{.samples = {good, good}, .truncateTo = secondData + 39},
              {"Error reading sample 1"}},
             {{.samples = {good, good}, .truncateTo = Gf1HeaderSize + 50},
              {"Error reading sample 0"}},
             {{.sampleCount = 3, .samples = {good, good}},
              {name + ": skip: unexpected end of file", "Error reading sample 2"}},
             {{.samples = {{.values = {}, .dataLength = 0}}}, {"Error reading sample 0"}},
             {{.samples = {good, {.values = ramp(4), .dataLength = -8}}},
              {"Error reading sample 1"}},
             {{.samples = {good, {.values = ramp(4), .sampleRate = 0}}},
              {name + ": sample 1 has a sample rate of 0", "Error reading sample 1"}},
             {{.samples = {{.values = ramp(4), .rootFreq = 0}}},
              {name + ": sample 0 has a root frequency of 0", "Error reading sample 0"}},
             {{.samples = {{.values = ramp(4), .rootFreq = -5}}},
              {name + ": sample 0 has a root frequency of -5", "Error reading sample 0"}},
         }) {
        capture.messages.clear();
        int before = openFileCount();
        EXPECT_EQ(load(c.patch), nullptr) << c.messages.back();
        std::vector<std::string> errors;
        // Only level-0 messages count as errors here, leaving out the "Loading instrument" notice,
        // which shares that level.
        for (const CapturedMessage& m : capture.messages)
            if (m.level == 0 && m.text.rfind("Loading instrument", 0) != 0)
                errors.push_back(m.text);
        EXPECT_EQ(errors, c.messages);
        EXPECT_EQ(openFileCount(), before) << c.messages.back();
    }
}

// The file is read at once and parsed from memory: a file cut anywhere fails without reading
// past what it holds (8-bit and 16-bit data, each header), and bytes after the last sample
// are never looked at.
TEST_F(PatchLoaderTest, AFileCutAnywhereFailsAndTrailingBytesAreIgnored) {
    // The second sample is signed 8-bit, so cuts land in both 8-bit and 16-bit data as well as in
    // each header.
    Gf1Patch patch{.samples = {{.values = ramp(6)}, {.values = {1, -2, 3}, .modes = 0}}};
    std::string bytes = gf1PatchBytes(patch);
    int before = openFileCount();
    // Every prefix shorter than the full file must fail, down to an empty file.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::string path = dir.write("cut.pat", bytes.substr(0, size));
        PatchInstrument* cut = loadPatch(loading, path.c_str(), -1, -1, -1, -1, -1, -1);
        EXPECT_EQ(cut, nullptr) << size;
        // A failed load returns nullptr, which releaseInstrument accepts.
        releaseInstrument(cut);
    }
    EXPECT_EQ(openFileCount(), before);

    // The 5000 trailing bytes follow the last sample and must not change what is loaded.
    std::string path = dir.write("long.pat", bytes + std::string(5000, '\x7f'));
    instrument = loadPatch(loading, path.c_str(), -1, -1, -1, -1, -1, -1);
    ASSERT_NE(instrument, nullptr);
    ASSERT_EQ(instrument->sampleCount, 2);
    EXPECT_EQ(valuesOf(instrument->samples[0]), (std::vector<int16_t>{0, 100, 200, 300, 400, 500}));
    // 8-bit values move to the high byte: 1, -2, 3 become 256, -512, 768.
    EXPECT_EQ(valuesOf(instrument->samples[1]), (std::vector<int16_t>{256, -512, 768}));
}

// MaxPatchSampleValues * 4096 must fit a 12-bit fixed-point length in int32. Since the message
// shows 524288 for Max + 1, the largest accepted length is 524287 * 4096 = 2,147,479,552, while
// 524288 * 4096 is 2^31 and overflows.
TEST_F(PatchLoaderTest, ASampleTooLongForFixedPointPositionsIsRefused) {
    int32_t values = MaxPatchSampleValues + 1;
    Gf1Patch patch{.samples = {{.values = std::vector<int32_t>(size_t(values), 1)}}};
    EXPECT_EQ(load(patch), nullptr);
    EXPECT_TRUE(capture.has(dir.file("test.pat") + ": sample 0 is too long (524288 values)"));
    EXPECT_TRUE(capture.has("Error reading sample 0"));

    // Dropping one value brings the sample back to the limit, which loads.
    patch.samples[0].values.pop_back();
    ASSERT_NE(load(patch), nullptr);
    EXPECT_EQ(instrument->samples[0].dataLength, MaxPatchSampleValues * 4096);
}

// A length field beyond the allocation limit used to end the whole process (the player with
// it) from inside the allocator; it is refused like any other sample that is too long.
TEST_F(PatchLoaderTest, ALengthFieldAboveTheAllocationLimitIsRefusedWithoutEndingTheProcess) {
    struct Case {
        uint8_t modes;
        int32_t dataLength;
        int32_t values;
    };
    // The reported count comes from the length field before any data is read. 8-bit counts bytes,
    // so 0x200001 gives 0x200001 values. 16-bit halves and drops the odd byte, so 0x200001 gives
    // 0x100000 and INT32_MAX gives INT32_MAX / 2.
    for (Case c : {Case{0x00, 0x200001, 0x200001}, Case{0x01, 0x200001, 0x100000},
                   Case{0x01, INT32_MAX, INT32_MAX / 2}}) {
        capture.messages.clear();
        Gf1Patch patch{.samples = {{.values = ramp(4), .modes = c.modes,
                                    .dataLength = c.dataLength}}};
        EXPECT_EQ(load(patch), nullptr);
        EXPECT_TRUE(capture.has(dir.file("test.pat") + ": sample 0 is too long (" +
                                std::to_string(c.values) + " values)"))
            << c.dataLength;
        EXPECT_TRUE(capture.has("Error reading sample 0"));
    }
}

}  // namespace
