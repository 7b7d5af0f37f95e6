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
// recorded as if at 660 Hz (note 69 plays it a fifth lower, at 293.3 Hz), and the 440 Hz sine
// with a partial at 9 kHz, half as loud.
enum Program { Sine, LowSine, Bright };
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
Gf1Patch melodicPatch(int32_t rootMilliHertz, bool bright = false) {
    Gf1Sample sample;
    sample.values = sine(SineHertz, 16000);
    if (bright) {
        std::vector<int32_t> partial = sine(9000, 8000);
        for (size_t i = 0; i < partial.size(); ++i) sample.values[i] += partial[i];
    }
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
        writeGf1Patch(dir.file("bright.pat"), melodicPatch(440000, true));
        config += "0 sine\n1 low\n2 bright\ndrumset 0\n";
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

// Modulation, channel pressure and key pressure drive a vibrato of about 5.5 Hz, 50 cents
// deep (each way) at 127 and in proportion below; together they reach no deeper. The level
// stays as struck. Each controller arrives while the note sounds.
TEST_F(SongControls, ModulationAndPressureDriveAVibrato) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> messages;  // sent at 0.2 s
        double depth;                            // cents
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"modulation 127", {{0xB0, 1, 127}}, 50},
        {"modulation 64", {{0xB0, 1, 64}}, 25.2},
        {"channel pressure 127", {{0xD0, 127}}, 50},
        {"key pressure 100", {{0xA0, 69, 100}}, 39.4},
        {"modulation and pressure 127", {{0xB0, 1, 127}, {0xD0, 127}}, 50},
    };
    std::vector<double> plain;
    for (const Case& c : cases) {
        MidiTrack track;
        track.noteOn(0, 0, 69, 100);
        uint32_t delta = TicksPerSecond / 5;
        for (const std::vector<int>& message : c.messages) {
            track.event(delta, {message.begin(), message.end()});
            delta = 0;
        }
        track.noteOff(delta + TicksPerSecond * 6 / 5, 0, 69).endOfTrack();
        std::vector<double> values = render({track}).left;
        if (plain.empty()) plain = values;

        std::vector<double> pitch = cycleFrequencies(values, 0.3, 1.3);
        ASSERT_FALSE(pitch.empty()) << c.name;
        for (double& p : pitch) p = cents(p, SineHertz);
        auto [low, high] = std::minmax_element(pitch.begin(), pitch.end());
        EXPECT_NEAR((*high - *low) / 2, c.depth, 2.5) << c.name;
        EXPECT_NEAR(*high + *low, 0.0, 3.0) << c.name;  // around the note's pitch
        if (c.depth > 0) {
            // Upward passes through the note's pitch in one second.
            int passes = 0;
            for (size_t k = 1; k < pitch.size(); ++k) passes += pitch[k - 1] < 0 && pitch[k] >= 0;
            EXPECT_GE(passes, 5) << c.name;
            EXPECT_LE(passes, 6) << c.name;
        }
        EXPECT_NEAR(decibels(rms(values, 0.3, 1.3) / rms(plain, 0.3, 1.3)), 0.0, 0.1) << c.name;
    }
}

// Registered parameters 1 (fine tuning, with its data entry LSB) and 2 (coarse tuning) move
// the channel's notes by their amount: the note sounding as they arrive, and the next one.
TEST_F(SongControls, TuningParametersTuneTheChannel) {
    struct Case {
        int parameter, msb, lsb;  // lsb -1: none sent
        double cents;
    };
    for (Case c : {Case{2, 66, -1, 200}, Case{2, 52, -1, -1200}, Case{1, 0x60, -1, 50},
                   Case{1, 0x20, 0, -50}, Case{1, 0x40, 0x40, 0.78}}) {
        MidiTrack track;
        track.noteOn(0, 0, 69, 100).controller(TicksPerSecond / 5, 0, 101, 0)
            .controller(0, 0, 100, c.parameter).controller(0, 0, 6, c.msb);
        if (c.lsb >= 0) track.controller(0, 0, 38, c.lsb);
        track.noteOff(TicksPerSecond / 4, 0, 69).noteOn(TicksPerSecond / 20, 0, 69, 100)
            .noteOff(TicksPerSecond / 2, 0, 69).endOfTrack();
        std::vector<double> values = render({track}).left;
        SCOPED_TRACE(testing::Message() << "parameter " << c.parameter << ", " << c.msb);
        EXPECT_NEAR(meanCents(values, 0.25, 0.44, SineHertz), c.cents, 0.5);
        EXPECT_NEAR(meanCents(values, 0.55, 0.95, SineHertz), c.cents, 0.5);
    }
}

// The sostenuto pedal holds the notes whose keys are down as it goes down, until it goes up;
// a note struck while it is down ends with its key.
TEST_F(SongControls, SostenutoHoldsTheNotesDownAsItIsPressed) {
    const double held = SineHertz, later = SineHertz * std::exp2(7 / 12.0);  // notes 69, 76
    MidiTrack track;
    track.noteOn(0, 0, 69, 100)
        .controller(TicksPerSecond / 10, 0, 66, 127)
        .noteOn(TicksPerSecond / 10, 0, 76, 100)
        .noteOff(TicksPerSecond / 10, 0, 69).noteOff(0, 0, 76)  // keys up at 0.3 s
        .controller(TicksPerSecond * 3 / 10, 0, 66, 0)         // pedal up at 0.6 s
        .endOfTrack(TicksPerSecond / 2);
    std::vector<double> values = render({track}).left;
    double level = amplitudeAt(values, held, 0.2, 0.3);
    ASSERT_GT(level, 1000);
    EXPECT_NEAR(decibels(amplitudeAt(values, held, 0.4, 0.55) / level), 0.0, 0.5);
    EXPECT_GT(amplitudeAt(values, later, 0.2, 0.3), level / 2);
    EXPECT_LT(decibels(amplitudeAt(values, later, 0.4, 0.55) / level), -40);
    EXPECT_LT(decibels(amplitudeAt(values, held, 0.7, 0.9) / level), -40);
}

// A note struck with the soft pedal down sounds about 4 dB softer; the notes sounding as it
// goes down keep their level.
TEST_F(SongControls, SoftPedalLowersTheNotesStruckWhileItIsDown) {
    const double first = SineHertz, second = SineHertz * std::exp2(7 / 12.0);
    MidiTrack track;
    track.noteOn(0, 0, 69, 100)
        .controller(TicksPerSecond / 5, 0, 67, 127)
        .noteOn(TicksPerSecond / 10, 0, 76, 100)
        .noteOff(TicksPerSecond / 5, 0, 69).noteOff(0, 0, 76).endOfTrack();
    std::vector<double> values = render({track}).left;
    double before = amplitudeAt(values, first, 0.1, 0.2);
    EXPECT_NEAR(decibels(amplitudeAt(values, first, 0.35, 0.45) / before), 0.0, 0.1);
    double softened = decibels(amplitudeAt(values, second, 0.35, 0.45) / before);
    EXPECT_LT(softened, -3);
    EXPECT_GT(softened, -6);
}

// GM System On, GS Reset and XG System On put every channel back as a song starts it: after
// a song has changed the program, volume, pan, bend, modulation, tuning, bend range and
// master volume, a note after the reset sounds as the note of a song that never did.
TEST_F(SongControls, ResetsReturnEveryChannelToItsStart) {
    const std::string resets[] = {
        {"\x7E\x7F\x09\x01\xF7", 5},
        {"\x41\x10\x42\x12\x40\x00\x7F\x00\x41\xF7", 10},
        {"\x43\x10\x4C\x00\x00\x7E\x00\xF7", 8},
    };
    auto song = [](const std::string* reset) {
        MidiTrack track;
        if (reset) {
            track.programChange(0, 0, LowSine).controller(0, 0, 7, 20).controller(0, 0, 10, 0)
                .controller(0, 0, 11, 50).controller(0, 0, 1, 127).controller(0, 0, 101, 0)
                .controller(0, 0, 100, 0).controller(0, 0, 6, 12).controller(0, 0, 100, 2)
                .controller(0, 0, 6, 70).pitchWheel(0, 0, 16383).controller(0, 0, 64, 127)
                .sysex(0, std::string("\x7F\x7F\x04\x01\x00\x20\xF7", 7))
                .noteOn(0, 0, 60, 100)  // cut by the reset
                .sysex(TicksPerSecond / 10, *reset);
        } else {
            // A note at the start as well, so that both songs start at once.
            track.noteOn(0, 1, 60, 100).noteOff(TicksPerSecond / 10, 1, 60);
        }
        track.noteOn(TicksPerSecond / 10, 0, 69, 100).noteOff(TicksPerSecond / 2, 0, 69)
            .endOfTrack();
        return track;
    };
    // From 0.15 s on, when the song's first note has died away in both.
    const size_t from = size_t(4 * frameAt(0.15));
    std::string plain = renderBytes({song(nullptr)}).substr(from);
    ASSERT_GT(plain.size(), size_t(4 * frameAt(0.5)));
    ASSERT_NE(plain.find_first_not_of('\0'), std::string::npos);
    for (const std::string& reset : resets) {
        std::string bytes = renderBytes({song(&reset)});
        // The same values (not shown when they differ: there are many).
        EXPECT_TRUE(bytes.size() > from && bytes.substr(from) == plain) << int(reset[0]);
    }
}

// The master volume (universal system exclusive) scales the output, the notes sounding as it
// arrives too.
TEST_F(SongControls, MasterVolumeScalesTheOutput) {
    struct Case {
        int lsb, msb;
        double decibels;
    };
    for (Case c : {Case{0x7F, 0x7F, 0.0}, Case{0x00, 0x40, -6.02}, Case{0x00, 0x10, -18.06},
                   Case{0, 0, -200}}) {
        MidiTrack track;
        track.noteOn(0, 0, 69, 100)
            .sysex(TicksPerSecond / 5, {'\x7F', '\x7F', '\x04', '\x01', char(c.lsb), char(c.msb),
                                        '\xF7'})
            .noteOff(TicksPerSecond / 5, 0, 69).endOfTrack();
        std::vector<double> values = render({track}).sum();
        double change = decibels(std::max(amplitudeAt(values, SineHertz, 0.25, 0.35), 1e-10) /
                                 amplitudeAt(values, SineHertz, 0.1, 0.2));
        if (c.decibels < -100)
            EXPECT_LT(change, -100) << c.msb;
        else
            EXPECT_NEAR(change, c.decibels, 0.1) << c.msb;
    }
}

// A pan change moves the notes sounding on the channel, not only the next ones.
TEST_F(SongControls, PanChangesMoveSoundingNotes) {
    for (int pan : {0, 127}) {
        MidiTrack track;
        track.controller(0, 0, 10, 64).noteOn(0, 0, 69, 100)
            .controller(TicksPerSecond / 5, 0, 10, pan)
            .noteOff(TicksPerSecond / 5, 0, 69).endOfTrack();
        Stereo values = render({track});
        const std::vector<double>& near = pan == 0 ? values.left : values.right;
        const std::vector<double>& far = pan == 0 ? values.right : values.left;
        double centred = rms(far, 0.05, 0.2);
        ASSERT_NEAR(rms(near, 0.05, 0.2), centred, 1.0);
        EXPECT_LT(decibels(std::max(rms(far, 0.25, 0.4), 1e-10) / centred), -40) << pan;
        EXPECT_GT(decibels(rms(near, 0.25, 0.4) / centred), 2) << pan;
    }
}

// The drum notes of one exclusive group cut one another: the earlier note is 20 dB down
// within 50 ms of the later one; a note of another group, or of none, lets it ring.
TEST_F(SongControls, ExclusiveDrumGroupsCutTheEarlierNote) {
    struct Case {
        int first, second;
        bool cut;
    };
    const Case cases[] = {
        {46, 42, true},  {46, 44, true},  {42, 46, true},   // hi-hats
        {72, 71, true},  {74, 73, true},  {79, 78, true},  {81, 80, true},  {80, 81, true},
        {46, 38, false}, {46, 81, false}, {72, 73, false},
    };
    for (Case c : cases) {
        MidiTrack track;
        track.noteOn(0, 9, c.first, 100).noteOn(TicksPerSecond / 5, 9, c.second, 100)
            .endOfTrack(TicksPerSecond / 2);
        std::vector<double> values = render({track}).sum();
        double hertz = drumHertz(c.first);
        double before = amplitudeAt(values, hertz, 0.1, 0.19);
        ASSERT_GT(before, 1000) << c.first;
        double after = decibels(std::max(amplitudeAt(values, hertz, 0.25, 0.34), 1e-10) / before);
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        if (c.cut)
            EXPECT_LT(after, -20);
        else
            EXPECT_NEAR(after, 0.0, 0.5);
    }
}

// Played below its own rate, a sample would fold its upper partials back into the audible
// band: it is filtered as it is loaded. A 44.1 kHz sine of 440 Hz with a partial at 9 kHz,
// played at 11025 Hz, keeps its fundamental and loses the partial, which would otherwise
// sound at 2025 Hz; at 44100 Hz nothing is filtered.
TEST_F(SongControls, SamplesPlayedBelowTheirRateAreFilteredAsTheyLoad) {
    MidiTrack track;
    track.programChange(0, 0, Bright).noteOn(0, 0, 69, 100).noteOff(TicksPerSecond / 2, 0, 69)
        .endOfTrack();
    std::vector<double> full = render({track}).left;
    std::vector<double> low = render({track}, {"-s", "11025"}).left;
    double fundamental = amplitudeAt(full, SineHertz, 0.1, 0.4);
    EXPECT_NEAR(decibels(amplitudeAt(full, 9000, 0.1, 0.4) / fundamental), -6.0, 0.5);
    EXPECT_NEAR(decibels(amplitudeAt(low, SineHertz, 0.1, 0.4, 11025) / fundamental), 0.0, 0.5);
    EXPECT_LT(decibels(amplitudeAt(low, 2025, 0.1, 0.4, 11025) / fundamental), -60);
}
