// What a demanding listener hears, measured on whole renders of small songs with a sine
// patch: a fast attack without a click, a stolen voice without a burst of high frequencies,
// no clipping however far the amplification drives the mix, and a room around a channel that
// sends to the reverberation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/capture_interface.h"
#include "tests/support/engine_call.h"
#include "tests/support/gf1_patch_writer.h"
#include "tests/support/midi_file_builder.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t Rate = 44100;
// 480 ticks per quarter at 120 beats per minute: 960 ticks a second.
constexpr uint32_t TicksPerSecond = 960;

// The programs of the test songs: one second of a 440 Hz sine at 44100 Hz, looped whole, with
// an envelope whose attack reaches its level within two control periods; released over a few
// seconds (Ringing) or within two control periods (Short); with an attack of 10 ms and the
// slow release (Soft); or squared off near full scale, for a loud and dense mix (Square,
// released over a few seconds).
enum Program { Ringing, Short, Soft, Square };

Gf1Patch sinePatch(Program program) {
    Gf1Sample sample;
    for (int32_t i = 0; i < Rate; ++i) {
        double v = std::sin(2 * M_PI * 440 * i / Rate);
        if (program == Square) v = std::clamp(3 * v, -1.0, 1.0);
        sample.values.push_back(int32_t(std::lround((program == Square ? 32000 : 16000) * v)));
    }
    sample.modes = 0x01 | 0x04 | 0x20 | 0x40;  // 16-bit, looping, sustained, envelope
    sample.loopEnd = 2 * Rate;
    sample.rootFreq = 440000;
    uint8_t attack = program == Soft ? 0x64 : 0x3F;
    // (Six rates of 0x3F would mark an envelope to be passed over.)
    uint8_t release = program == Short ? 0x3E : 0xC8;
    sample.envelopeRates = {attack, attack, attack, release, release, release};
    sample.envelopeOffsets = {250, 250, 250, 20, 10, 0};
    Gf1Patch patch;
    patch.samples.push_back(sample);
    return patch;
}

// Renders `track` with the programs above through the engine's entry, with the given options,
// as signed 16-bit mono values.
std::vector<int16_t> render(const MidiTrack& track, std::vector<std::string> options = {}) {
    TempDir dir;
    std::string config = "dir " + dir.path() + "\nbank 0\n";
    for (Program program : {Ringing, Short, Soft, Square}) {
        std::string name = "p" + std::to_string(program);
        writeGf1Patch(dir.file(name + ".pat"), sinePatch(program));
        config += std::to_string(program) + " " + name + "\n";
    }
    dir.write("kelvran.cfg", config);
    EXPECT_TRUE(MidiFileBuilder(0, 1, 480).track(track).write(dir.file("song.mid")));
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    CaptureInterface capture(1);
    std::vector<std::string> arguments = {"veltrona", "-Or1sM", "-o", dir.file("out.raw")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(dir.file("song.mid"));
    EngineCall call = call_engine_main(arguments);
    EXPECT_EQ(call.status, 0) << call.err;
    std::string bytes = read_file(dir.file("out.raw"));
    std::vector<int16_t> values;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        values.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return values;
}

int32_t frameAt(double seconds) { return int32_t(std::lround(seconds * Rate)); }

double peak(const std::vector<int16_t>& values, int32_t from, int32_t to) {
    double result = 0;
    for (int32_t i = from; i < to && i < int32_t(values.size()); ++i)
        result = std::max(result, std::abs(double(values[size_t(i)])));
    return result;
}

double energy(const std::vector<double>& values, int32_t from, int32_t to) {
    double sum = 0;
    for (int32_t i = from; i < to && i < int32_t(values.size()); ++i)
        sum += values[size_t(i)] * values[size_t(i)];
    return sum;
}

double decibels(double ratio) { return 20 * std::log10(ratio); }

// The values through a fourth-order Butterworth high-pass at `hertz` (two biquads).
std::vector<double> highPass(const std::vector<int16_t>& values, double hertz) {
    std::vector<double> out(values.begin(), values.end());
    double w = 2 * M_PI * hertz / Rate;
    for (double q : {0.5412, 1.3066}) {
        double alpha = std::sin(w) / (2 * q), c = std::cos(w);
        double a0 = 1 + alpha;
        double b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0;
        double a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : out) {
            double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }
    return out;
}

}  // namespace

// The envelope rises from nothing to its level within two control periods: spread over each
// period, the steps of the gain make no edge that stands out from the note (A1, 55 Hz, whose
// own second differences are 84 dB below its peak).
TEST(Listening, AFastAttackHasNoClick) {
    MidiTrack track;
    track.noteOn(0, 0, 33, 127).noteOff(TicksPerSecond, 0, 33).endOfTrack();
    std::vector<int16_t> values = render(track);
    double notePeak = peak(values, 0, frameAt(0.5));
    ASSERT_GT(notePeak, 5000);
    double edge = 0;
    for (int32_t i = 1; i < frameAt(0.005); ++i)
        edge = std::max(edge, std::abs(double(values[size_t(i + 1)]) - 2.0 * values[size_t(i)] +
                                       values[size_t(i - 1)]));
    EXPECT_LT(decibels(edge / notePeak), -30.0);
}

// With one voice, a note struck while the last one still rings in its release takes that
// voice: the old note fades out instead of stopping dead, so the moment sounds above 6 kHz
// about as an ordinary strike does (with two voices, the old note rings on). The notes rise
// over 10 ms, so that the strike itself is clean.
TEST(Listening, AStealIsNoLouderAboveSixKilohertzThanAStrike) {
    // The old note (220 Hz) is taken at 0.553 s, near the crest of a cycle, not at a zero.
    MidiTrack track;
    track.programChange(0, 0, Soft).noteOn(0, 0, 57, 127).noteOff(TicksPerSecond / 2, 0, 57)
        .noteOn(51, 0, 64, 100).noteOff(TicksPerSecond / 2, 0, 64).endOfTrack();
    const int32_t strike = frameAt(0.5 + 51.0 / TicksPerSecond);
    auto burst = [&](const std::vector<int16_t>& values) {
        return energy(highPass(values, 6000), strike - frameAt(0.002), strike + frameAt(0.02));
    };
    double stolen = burst(render(track, {"-p", "1"}));
    double ordinary = burst(render(track, {"-p", "2"}));
    ASSERT_GT(ordinary, 0);
    EXPECT_LT(stolen, 3 * ordinary) << decibels(std::sqrt(stolen / ordinary)) << " dB";
}

// A chord of twelve squared-off notes at the highest amplification is over 20 dB past full
// scale: the limiter keeps every sample below it, and the chord still sounds at full level.
TEST(Listening, AMixDrivenFarPastFullScaleHasNoSampleAtFullScale) {
    MidiTrack track;
    track.programChange(0, 0, Square);
    for (int note = 48; note < 60; ++note) track.noteOn(0, 0, note, 127);
    for (int note = 48; note < 60; ++note) track.noteOff(note == 48 ? TicksPerSecond : 0, 0, note);
    track.endOfTrack();
    std::vector<int16_t> values = render(track, {"-A", "800"});
    ASSERT_GT(values.size(), size_t(Rate));
    int32_t atFullScale = 0;
    for (int16_t v : values) atFullScale += v == 32767 || v == -32768;
    EXPECT_EQ(atFullScale, 0);
    EXPECT_GT(peak(values, 0, frameAt(1.0)), 30000);
}

// Controller 91 at 127 leaves a tail after the note-off (of a note that stops within a
// millisecond) that the dry note does not have.
TEST(Listening, AChannelSentToTheReverberationRingsOnAfterItsNotes) {
    auto tail = [](int reverbSend) {
        MidiTrack track;
        track.programChange(0, 0, Short).controller(0, 0, 91, reverbSend).noteOn(0, 0, 69, 100)
            .noteOff(TicksPerSecond / 2, 0, 69).endOfTrack(TicksPerSecond);
        std::vector<int16_t> values = render(track);
        std::vector<double> all(values.begin(), values.end());
        return energy(all, frameAt(0.6), frameAt(1.1));
    };
    double dry = tail(0), wet = tail(127);
    EXPECT_GT(10 * std::log10(wet / std::max(dry, 1.0)), 10.0);
}
