// Whole runs of the engine with a looping sine patch, rendered to raw files: notes come out
// at their frequencies at every output rate, a pitch bend moves them, velocity and volume scale
// the level, a hard-left pan silences the right side, and the default voices hold a dense
// pedalled run without cutting a note.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/capture_interface.h"
#include "tests/support/engine_call.h"
#include "tests/support/gf1_patch_writer.h"
#include "tests/support/midi_file_builder.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t Rate = 44100;

// One second of a 440 Hz sine recorded at 44100 Hz: exactly 440 cycles, looped whole.
Gf1Patch sinePatch() {
    Gf1Sample sample;
    for (int32_t i = 0; i < Rate; ++i)
        sample.values.push_back(int32_t(std::lround(16000 * std::sin(2 * M_PI * 440 * i / Rate))));
    sample.modes = 0x01 | 0x04;  // 16-bit, looping
    sample.loopStart = 0;
    sample.loopEnd = 2 * Rate;
    sample.rootFreq = 440000;
    Gf1Patch patch;
    patch.samples.push_back(sample);
    return patch;
}

std::vector<int16_t> littleEndian16(const std::string& bytes) {
    std::vector<int16_t> values;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        values.push_back(int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    return values;
}

// Rising zero crossings in [from, to) seconds of values at `rate`: the number of whole periods
// there.
int32_t periods(const std::vector<int16_t>& values, double from, double to, int32_t rate = Rate) {
    int32_t count = 0;
    for (size_t i = size_t(from * rate); i < size_t(to * rate) && i < values.size(); ++i)
        if (values[i - 1] < 0 && values[i] >= 0) ++count;
    return count;
}

int32_t peak(const std::vector<int16_t>& values, double from, double to) {
    int32_t result = 0;
    for (size_t i = size_t(from * Rate); i < size_t(to * Rate) && i < values.size(); ++i)
        result = std::max(result, std::abs(int32_t(values[i])));
    return result;
}

// Plays the track through engine_main with the sine patch as program 0 and as note 69 of drum
// set 0, and returns the raw 16-bit values written with the given output letters and options.
// The summaries the engine reported go to `summaries` when it is given.
std::vector<int16_t> render(const MidiTrack& track, const std::string& outputLetters,
                            const std::vector<std::string>& options = {},
                            std::vector<std::string>* summaries = nullptr) {
    TempDir dir;
    writeGf1Patch(dir.file("sine.pat"), sinePatch());
    dir.write("kelvran.cfg", "dir " + dir.path() + "\nbank 0\n0 sine\ndrumset 0\n69 sine\n");
    EXPECT_TRUE(MidiFileBuilder(0, 1, 480).track(track).write(dir.file("song.mid")));
    EXPECT_EQ(chdir(dir.path().c_str()), 0);

    CaptureInterface capture(1);
    std::vector<std::string> arguments = {"veltrona", "-Or1s" + outputLetters};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-o", dir.file("out.raw"), dir.file("song.mid")});
    EngineCall call = call_engine_main(arguments);
    EXPECT_EQ(call.status, 0);
    if (summaries) *summaries = capture.texts();
    return littleEndian16(read_file(dir.file("out.raw")));
}

// One side of interleaved stereo values.
std::vector<int16_t> side(const std::vector<int16_t>& stereo, size_t which) {
    std::vector<int16_t> values;
    for (size_t i = which; i < stereo.size(); i += 2) values.push_back(stereo[i]);
    return values;
}

}  // namespace

// 480 ticks per quarter at 120 beats per minute: 960 ticks are one second.
TEST(SineRender, PlaysTheNotesAtTheirFrequencies) {
    MidiTrack track;
    track.noteOn(0, 0, 69, 100).noteOff(960, 0, 69).noteOn(0, 0, 81, 100).noteOff(960, 0, 81)
        .endOfTrack();
    std::vector<int16_t> values = render(track, "Ml");
    ASSERT_GE(values.size(), size_t(2 * Rate));
    EXPECT_EQ(periods(values, 0.25, 0.75), 220);
    EXPECT_EQ(periods(values, 1.25, 1.75), 440);
    EXPECT_GT(peak(values, 0.25, 0.75), 1000);
    EXPECT_GT(peak(values, 1.25, 1.75), 1000);
    // The released note dies away in the tail.
    EXPECT_EQ(peak(values, 2.5, 4.0), 0);
}

TEST(SineRender, PitchBendMovesTheNoteByAWholeTone) {
    // Full bend up with the default range of two semitones: 8191/8192 of a whole tone.
    MidiTrack track;
    track.pitchWheel(0, 0, 0x3FFF).noteOn(0, 0, 69, 100).noteOff(1920, 0, 69).endOfTrack();
    std::vector<int16_t> values = render(track, "Ml");
    double expected = 440 * std::pow(2.0, 2.0 * 8191 / 8192 / 12);  // 493.87 Hz
    EXPECT_NEAR(periods(values, 0.5, 1.5), expected, 1.0);
}

TEST(SineRender, VelocityAndVolumeScaleTheLevel) {
    // The amplitude is proportional to velocity x volume x expression; the integer gains
    // (1/4096 steps) keep the ratios within a percent.
    MidiTrack track;
    track.noteOn(0, 0, 69, 100).noteOff(960, 0, 69)
        .noteOn(0, 0, 69, 50).noteOff(960, 0, 69)
        .controller(0, 0, 7, 50).noteOn(0, 0, 69, 100).noteOff(960, 0, 69)
        .controller(0, 0, 11, 64).noteOn(0, 0, 69, 100).noteOff(960, 0, 69).endOfTrack();
    std::vector<int16_t> values = render(track, "Ml");
    double full = peak(values, 0.25, 0.75);
    ASSERT_GT(full, 1000);
    EXPECT_NEAR(peak(values, 1.25, 1.75) / full, 50.0 / 100, 0.01);
    // The first note played at the default channel volume of 90.
    EXPECT_NEAR(peak(values, 2.25, 2.75) / full, 50.0 / 90, 0.01);
    EXPECT_NEAR(peak(values, 3.25, 3.75) / full, 50.0 / 90 * 64 / 127, 0.01);
}

TEST(SineRender, HardLeftPanLeavesTheRightSideSilent) {
    MidiTrack track;
    track.controller(0, 0, 10, 0).noteOn(0, 0, 69, 100).noteOff(960, 0, 69).endOfTrack();
    std::vector<int16_t> values = render(track, "Sl");
    EXPECT_GT(peak(side(values, 0), 0.25, 0.75), 1000);
    EXPECT_EQ(peak(side(values, 1), 0.0, 3.0), 0);
}

// The steps of the resampler and the pre-resampling of drums hold at the higher rates: a tone
// and a drum come out at their pitch, within the truncation of a 12-bit step fraction.
TEST(SineRender, NotesAndDrumsKeepTheirPitchAtHigherRates) {
    // The tone for two seconds (released, it plays its data out by 3 s), the drum from 3.5 s.
    MidiTrack track;
    track.noteOn(0, 0, 69, 100).noteOff(1920, 0, 69).noteOn(1440, 9, 69, 100)
        .noteOff(960, 9, 69).endOfTrack();
    for (int32_t rate : {48000, 96000, 192000}) {
        SCOPED_TRACE(rate);
        std::vector<int16_t> values = render(track, "Ml", {"-s", std::to_string(rate)});
        ASSERT_GE(values.size(), size_t(4.5 * rate));
        EXPECT_NEAR(periods(values, 0.25, 1.75, rate), 660, 1);  // 440 Hz for 1.5 s
        EXPECT_NEAR(periods(values, 3.6, 4.4, rate), 352, 1);    // the drum: 440 Hz for 0.8 s
    }
}

// Sixty notes struck in turn under the sustain pedal all keep sounding: the default voices
// hold them, where 40 voices cut twenty.
TEST(SineRender, TheDefaultVoicesHoldAPedalledRunOfSixtyNotes) {
    MidiTrack track;
    track.controller(0, 0, 64, 127);
    for (int note = 30; note < 90; ++note)
        track.noteOn(note == 30 ? 0 : 16, 0, note, 90).noteOff(8, 0, note);
    track.controller(960, 0, 64, 0).endOfTrack();
    std::vector<std::string> summaries;
    render(track, "Ml", {}, &summaries);
    EXPECT_NE(std::find(summaries.begin(), summaries.end(), "Notes cut: 0"), summaries.end());
    EXPECT_NE(std::find(summaries.begin(), summaries.end(), "Notes lost totally: 0"),
              summaries.end());
    render(track, "Ml", {"-p", "40"}, &summaries);
    EXPECT_NE(std::find(summaries.begin(), summaries.end(), "Notes cut: 20"), summaries.end());
}
