// What songs ask of the engine beside their notes, measured on whole renders of small songs
// with sine patches: the order of the tracks at one tick, the performance controllers, the
// tunings, the resets, the master volume, the exclusive drum groups and the filter of samples
// played below their own rate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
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

// Programs of bank 0: a 440 Hz sine recorded at 440 Hz (note 69 plays it as it is), the same
// recorded as if at 660 Hz (note 69 plays it a fifth lower, at 293.3 Hz).
enum Program { Sine, LowSine };
constexpr double SineHertz = 440.0, LowSineHertz = 440.0 * 440.0 / 660.0;

// One second of a sine at `hertz` (a whole number of cycles, so that it loops seamlessly).
std::vector<int32_t> sine(double hertz, int32_t amplitude, int32_t rate = Rate) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < rate; ++i)
        values.push_back(int32_t(std::lround(amplitude * std::sin(2 * M_PI * hertz * i / rate))));
    return values;
}

// A looping sine with an envelope that reaches its level within a few control periods and
// falls silent as quickly after the note is released.
Gf1Patch melodicPatch(int32_t rootMilliHertz) {
    Gf1Sample sample;
    sample.values = sine(SineHertz, 16000);
    sample.modes = 0x01 | 0x04 | 0x20 | 0x40;  // 16-bit, looping, sustained, envelope
    sample.loopEnd = 2 * Rate;
    sample.rootFreq = rootMilliHertz;
    // (Six rates of 0x3F would mark an envelope to be passed over.)
    sample.envelopeRates = {0x3F, 0x3F, 0x3F, 0x3E, 0x3E, 0x3E};
    sample.envelopeOffsets = {250, 250, 250, 20, 10, 0};
    Gf1Patch patch;
    patch.samples.push_back(sample);
    return patch;
}

// The drum notes of the test set, each a second of a sine of its own pitch, played once.
struct DrumNote {
    int note;
    double hertz;
};
const DrumNote drumNotes[] = {{38, 300},  {42, 500},  {44, 600},  {46, 700},  {71, 800},
                              {72, 900},  {73, 1000}, {74, 1100}, {78, 1200}, {79, 1300},
                              {80, 1400}, {81, 1500}};

double drumHertz(int note) {
    for (const DrumNote& drum : drumNotes)
        if (drum.note == note) return drum.hertz;
    return 0;
}

Gf1Patch drumPatch(const DrumNote& drum) {
    Gf1Sample sample;
    sample.values = sine(drum.hertz, 16000);
    sample.modes = 0x01;
    // Recorded at the note's own pitch, so that it sounds as stored.
    sample.rootFreq = int32_t(std::lround(440000.0 * std::exp2((drum.note - 69) / 12.0)));
    Gf1Patch patch;
    patch.samples.push_back(sample);
    return patch;
}

// A render as left and right values.
struct Stereo {
    std::vector<double> left, right;
    std::vector<double> sum() const {
        std::vector<double> values(left.size());
        for (size_t i = 0; i < left.size(); ++i) values[i] = left[i] + right[i];
        return values;
    }
};

class SongControls : public testing::Test {
protected:
    void SetUp() override {
        std::string config = "dir " + dir.path() + "\nbank 0\n";
        writeGf1Patch(dir.file("sine.pat"), melodicPatch(440000));
        writeGf1Patch(dir.file("low.pat"), melodicPatch(660000));
        config += "0 sine\n1 low\ndrumset 0\n";
        for (const DrumNote& drum : drumNotes) {
            std::string name = "d" + std::to_string(drum.note);
            writeGf1Patch(dir.file(name + ".pat"), drumPatch(drum));
            config += std::to_string(drum.note) + " " + name + "\n";
        }
        dir.write("kelvran.cfg", config);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }

    // The raw 16-bit stereo output of the tracks (a format 1 file when there are several).
    std::string renderBytes(const std::vector<MidiTrack>& tracks,
                            std::vector<std::string> options = {}) {
        MidiFileBuilder file(tracks.size() > 1 ? 1 : 0, uint16_t(tracks.size()), 480);
        for (const MidiTrack& track : tracks) file.track(track);
        EXPECT_TRUE(file.write(dir.file("song.mid")));
        CaptureInterface capture(1);
        std::vector<std::string> arguments = {"veltrona", "-Or1sS", "-o", dir.file("out.raw")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(dir.file("song.mid"));
        EngineCall call = call_engine_main(arguments);
        EXPECT_EQ(call.status, 0) << call.err;
        return read_file(dir.file("out.raw"));
    }

    Stereo render(const std::vector<MidiTrack>& tracks, std::vector<std::string> options = {}) {
        std::string bytes = renderBytes(tracks, options);
        Stereo result;
        for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
            result.left.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
            result.right.push_back(int16_t(uint8_t(bytes[i + 2]) | uint8_t(bytes[i + 3]) << 8));
        }
        return result;
    }

    TempDir dir;
};

int32_t frameAt(double seconds, int32_t rate = Rate) { return int32_t(std::lround(seconds * rate)); }

double decibels(double ratio) { return 20 * std::log10(ratio); }

// The amplitude of the partial at `hertz` in [from, to) seconds, through a Hann window.
double amplitudeAt(const std::vector<double>& values, double hertz, double from, double to,
                   int32_t rate = Rate) {
    int32_t first = frameAt(from, rate), last = std::min(frameAt(to, rate), int32_t(values.size()));
    std::complex<double> sum = 0;
    double weights = 0;
    for (int32_t i = first; i < last; ++i) {
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * (i - first) / (last - first));
        sum += w * values[size_t(i)] * std::polar(1.0, -2 * M_PI * hertz * i / rate);
        weights += w;
    }
    return weights > 0 ? 2 * std::abs(sum) / weights : 0;
}

double rms(const std::vector<double>& values, double from, double to) {
    int32_t first = frameAt(from), last = std::min(frameAt(to), int32_t(values.size()));
    double sum = 0;
    for (int32_t i = first; i < last; ++i) sum += values[size_t(i)] * values[size_t(i)];
    return last > first ? std::sqrt(sum / (last - first)) : 0;
}

// The frequency of each cycle of a single sine in [from, to) seconds, from the times of its
// rising zero crossings (placed between the values by a straight line).
std::vector<double> cycleFrequencies(const std::vector<double>& values, double from, double to) {
    std::vector<double> crossings, result;
    int32_t last = std::min(frameAt(to), int32_t(values.size()));
    for (int32_t i = frameAt(from) + 1; i < last; ++i) {
        double a = values[size_t(i - 1)], b = values[size_t(i)];
        if (a < 0 && b >= 0) crossings.push_back(i - 1 + a / (a - b));
    }
    for (size_t k = 1; k < crossings.size(); ++k)
        result.push_back(Rate / (crossings[k] - crossings[k - 1]));
    return result;
}

double cents(double hertz, double reference) { return 1200 * std::log2(hertz / reference); }

// The mean pitch of [from, to) in cents against `reference`.
double meanCents(const std::vector<double>& values, double from, double to, double reference) {
    std::vector<double> frequencies = cycleFrequencies(values, from, to);
    double sum = 0;
    for (double f : frequencies) sum += cents(f, reference);
    return frequencies.empty() ? NAN : sum / double(frequencies.size());
}

MidiTrack& keyPressure(MidiTrack& track, uint32_t delta, int channel, int note, int value) {
    return track.event(delta, {0xA0 | channel, note, value});
}

}  // namespace

// Two tracks set the program of one channel at the same tick: the later track's acts last, so
// its program plays the note that follows, whichever program each track sets.
TEST_F(SongControls, AtOneTickTheLaterTrackActsLast) {
    struct Case {
        Program earlier, later;
        double hertz;
    };
    for (Case c : {Case{Sine, LowSine, LowSineHertz}, Case{LowSine, Sine, SineHertz}}) {
        MidiTrack first, second;
        first.programChange(0, 0, c.earlier).noteOn(10, 0, 69, 100)
            .noteOff(TicksPerSecond / 2, 0, 69).endOfTrack();
        second.programChange(0, 0, c.later).endOfTrack();
        std::vector<double> values = render({first, second}).left;
        EXPECT_NEAR(meanCents(values, 0.1, 0.4, c.hertz), 0.0, 2.0) << c.later;
    }
}

// Keyboards send key pressure 0 when the pressure is let go: the note sounds on as struck,
// the very same values as a note that never had any pressure.
TEST_F(SongControls, KeyPressureZeroLeavesTheNoteAsStruck) {
    auto song = [](bool pressure) {
        MidiTrack track;
        track.noteOn(0, 0, 69, 100);
        if (pressure) keyPressure(track, TicksPerSecond / 4, 0, 69, 0);
        track.noteOff(pressure ? TicksPerSecond / 4 : TicksPerSecond / 2, 0, 69).endOfTrack();
        return track;
    };
    std::string plain = renderBytes({song(false)});
    ASSERT_GT(plain.size(), size_t(4 * frameAt(0.5)));
    EXPECT_EQ(renderBytes({song(true)}), plain);
}
