// A whole run of the engine: a looping sine patch played by a MIDI file at A4 and then A5,
// rendered to a raw file, must come out at 440 Hz and then 880 Hz.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/engine_main.h"
#include "tests/support/capture_interface.h"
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

// Rising zero crossings in [from, to) seconds: the number of whole periods there.
int32_t periods(const std::vector<int16_t>& values, double from, double to) {
    int32_t count = 0;
    for (size_t i = size_t(from * Rate); i < size_t(to * Rate) && i < values.size(); ++i)
        if (values[i - 1] < 0 && values[i] >= 0) ++count;
    return count;
}

int32_t peak(const std::vector<int16_t>& values, double from, double to) {
    int32_t result = 0;
    for (size_t i = size_t(from * Rate); i < size_t(to * Rate) && i < values.size(); ++i)
        result = std::max(result, std::abs(int32_t(values[i])));
    return result;
}

}  // namespace

TEST(SineRender, PlaysTheNotesAtTheirFrequencies) {
    TempDir dir;
    writeGf1Patch(dir.file("sine.pat"), sinePatch());
    dir.write("kelvran.cfg", "dir " + dir.path() + "\nbank 0\n0 sine\n");
    MidiTrack track;
    // 480 ticks per quarter at 120 beats per minute: 960 ticks are one second.
    track.noteOn(0, 0, 69, 100).noteOff(960, 0, 69).noteOn(0, 0, 81, 100).noteOff(960, 0, 81)
        .endOfTrack();
    ASSERT_TRUE(MidiFileBuilder(0, 1, 480).track(track).write(dir.file("two.mid")));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    CaptureInterface capture(1);
    std::vector<std::string> arguments = {"veltrona", "-Or1Msl", "-o", dir.file("out.raw"),
                                          dir.file("two.mid")};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    int32_t status = engine_main(int32_t(arguments.size()), argv.data());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);

    std::vector<int16_t> values = littleEndian16(read_file(dir.file("out.raw")));
    ASSERT_GE(values.size(), size_t(2 * Rate));
    EXPECT_EQ(periods(values, 0.25, 0.75), 220);
    EXPECT_EQ(periods(values, 1.25, 1.75), 440);
    EXPECT_GT(peak(values, 0.25, 0.75), 1000);
    EXPECT_GT(peak(values, 1.25, 1.75), 1000);
    // The released note dies away in the tail.
    EXPECT_EQ(peak(values, 2.5, 4.0), 0);
}
