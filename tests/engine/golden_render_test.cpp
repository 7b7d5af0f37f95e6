// Golden renders: short songs played with test patches through the whole engine, whose output
// bytes are pinned by a hash. Together they pass through every resampling loop, every mixer,
// the fade of killed voices, envelopes, tremolo, vibrato, pitch bend, pre-resampled drums and
// every output converter, so that any change to those paths that alters a single output byte
// shows here. A changed hash is a changed sound: find out why before pinning a new one.
//
// The hashes were taken from the straightforward scalar code, before any of it was tuned.
// Vibrato, tremolo and the pitch and level tables go through the C library's sine and powers,
// so the hashes hold for the library and processor of this project's machines: under
// valgrind, whose floating-point emulation differs in a last bit here and there, some of them
// differ for the untuned code as well. The songs with envelopes, tremolo or killed voices were
// pinned again when the gains came to ramp over each control period and killed voices to fade
// over 5 ms; the mixed song, which passes full scale, also when the limiter came to keep the
// output below it.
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

// 64-bit FNV-1a.
uint64_t hashBytes(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char byte : bytes) {
        hash ^= uint8_t(byte);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Two detuned partials and a little deterministic noise, so that every interpolation fraction
// and every bit of a product matters.
std::vector<int32_t> waveform(int32_t count, double cycles, int32_t amplitude, uint32_t seed) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        double phase = 2 * M_PI * cycles * i / count;
        double noise = double(int32_t(seed >> 16) - 32768) / 32768.0;
        values.push_back(int32_t(amplitude * (0.6 * std::sin(phase) + 0.3 * std::sin(2.02 * phase) +
                                              0.1 * noise)));
    }
    return values;
}

constexpr uint8_t Bits16 = 0x01, Unsigned = 0x02, Loop = 0x04, Bidirectional = 0x08,
                  Sustain = 0x20, Envelope = 0x40;

struct Shape {
    uint8_t modes;
    uint16_t rate;
    int32_t loopStart = 0, loopEnd = 0;  // values
    uint8_t fractions = 0;
    bool vibrato = false, tremolo = false;
    uint8_t panning = 7;  // of the patch: 0 left, 15 right
};

Gf1Patch patchOf(const Shape& shape, uint32_t seed) {
    Gf1Sample sample;
    bool wide = shape.modes & Bits16;
    sample.values = waveform(4000, 37.5, wide ? 20000 : 100, seed);
    if (shape.modes & Unsigned)
        for (int32_t& value : sample.values) value += wide ? 32768 : 128;
    sample.modes = shape.modes;
    sample.sampleRate = shape.rate;
    int32_t bytesPerValue = wide ? 2 : 1;
    sample.loopStart = shape.loopStart * bytesPerValue;
    sample.loopEnd = shape.loopEnd * bytesPerValue;
    sample.fractions = shape.fractions;
    sample.panning = shape.panning;
    if (shape.vibrato) sample.vibratoSweep = 20, sample.vibratoRate = 90, sample.vibratoDepth = 70;
    if (shape.tremolo) sample.tremoloSweep = 30, sample.tremoloRate = 60, sample.tremoloDepth = 120;
    Gf1Patch patch;
    patch.samples.push_back(sample);
    return patch;
}

// Programs of bank 0.
enum Program {
    ToEnd, ForwardLoop, BidirectionalLoop,
    ToEndVibrato, ForwardLoopVibrato, BidirectionalLoopVibrato,
    Tremolo, EightBitUnsigned, LoopWithoutEnvelope, BidirectionalLoopWithoutEnvelope,
    LoopWithoutEnvelopeLeft, LoopWithoutEnvelopeRight,
    ProgramCount
};

const Shape shapes[ProgramCount] = {
    {Bits16, 22050},
    {Bits16 | Loop | Sustain | Envelope, 32000, 1000, 3000, 0x35},
    {Bits16 | Loop | Bidirectional | Sustain | Envelope, 48000, 800, 2900, 0x9C},
    {Bits16, 22050, 0, 0, 0, true},
    // Without sweep, so that the vibrato steps are cached.
    {Bits16 | Loop | Sustain | Envelope, 32000, 1000, 3000, 0x35, true},
    {Bits16 | Loop | Bidirectional | Sustain | Envelope, 48000, 800, 2900, 0x9C, true},
    {Bits16 | Loop | Sustain | Envelope, 44100, 1200, 3900, 0x00, false, true},
    {Unsigned | Loop | Sustain | Envelope, 11025, 500, 3500, 0x11},
    {Bits16 | Loop, 32000, 1000, 3000, 0x40},
    {Bits16 | Loop | Bidirectional, 24000, 700, 2000, 0x08},
    {Bits16 | Loop, 32000, 1000, 3000, 0x40, false, false, 0},
    {Bits16 | Loop | Bidirectional, 24000, 700, 2000, 0x08, false, false, 15},
};

// Drum set 0: notes 36, 38 and 42 (pre-resampled to their own note).
const int drumNotes[] = {36, 38, 42};

// "p3", "d42": a letter and a number.
std::string fileName(char letter, int number) {
    std::string name(1, letter);
    name += std::to_string(number);
    return name;
}

class GoldenRender : public testing::Test {
protected:
    void SetUp() override {
        std::string config = "dir " + dir.path() + "\nbank 0\n";
        for (int p = 0; p < ProgramCount; ++p) {
            Gf1Patch patch = patchOf(shapes[p], 100 + p);
            // The forward vibrato loop plays without sweep.
            if (p == ForwardLoopVibrato) patch.samples[0].vibratoSweep = 0;
            std::string name = fileName('p', p);
            writeGf1Patch(dir.file(name + ".pat"), patch);
            config += std::to_string(p) + " " + name + "\n";
        }
        config += "drumset 0\n";
        for (int note : drumNotes) {
            Gf1Patch patch = patchOf({Bits16, uint16_t(note == 42 ? 44100 : 22050)}, note);
            std::string name = fileName('d', note);
            writeGf1Patch(dir.file(name + ".pat"), patch);
            config += std::to_string(note) + " " + name + "\n";
        }
        dir.write("kelvran.cfg", config);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }

    // Renders `track` (480 ticks per quarter at 120 beats per minute: 960 ticks a second,
    // about 45.94 frames a tick) with the given -O letters and returns the output file.
    std::string render(const MidiTrack& track, const std::string& output) {
        EXPECT_TRUE(MidiFileBuilder(0, 1, 480).track(track).write(dir.file("song.mid")));
        CaptureInterface capture(1);
        std::string outputFile = dir.file("out");
        EngineCall call =
            call_engine_main({"veltrona", output, "-o", outputFile, dir.file("song.mid")});
        EXPECT_EQ(call.status, 0);
        std::string bytes = read_file(outputFile);
        EXPECT_GT(bytes.size(), 44100u);
        return bytes;
    }

    TempDir dir;
};

// Channels used for melodic notes (9 is the drum channel).
int melodic(int index) { return index < 9 ? index : index + 1; }

// Each program of the resampling table on a centred channel of its own, at pitches below and
// above the recording (steps below and above 1.0), held and released at odd times.
MidiTrack resamplingSong() {
    MidiTrack track;
    const int programs[] = {ToEnd, ForwardLoop, BidirectionalLoop, ToEndVibrato,
                            ForwardLoopVibrato, BidirectionalLoopVibrato, LoopWithoutEnvelope,
                            BidirectionalLoopWithoutEnvelope, EightBitUnsigned};
    int index = 0;
    for (int program : programs) {
        int ch = melodic(index++);
        track.programChange(0, ch, program).controller(0, ch, 10, 64);
    }
    index = 0;
    for (int program : programs) {
        (void)program;
        int ch = melodic(index);
        int low = 41 + 3 * index, high = 79 + 2 * index;
        track.noteOn(7 * index + 3, ch, low, 70 + 5 * index);
        track.noteOn(61, ch, high, 90);
        track.noteOff(233 + 17 * index, ch, low);
        track.noteOff(97, ch, high);
        ++index;
    }
    track.endOfTrack(480);
    return track;
}

// A looping enveloped program and the one without loop on channels panned hard left, spread
// left, centred, spread right and hard right; the notes are held long enough for their
// envelopes to come to rest (the constant mixers) and then released (the stepped ones).
MidiTrack panSong() {
    MidiTrack track;
    const int pans[] = {0, 30, 64, 100, 127};
    for (int i = 0; i < 5; ++i) {
        track.programChange(0, melodic(i), ForwardLoop).controller(0, melodic(i), 10, pans[i]);
        track.programChange(0, melodic(i + 5), ToEnd).controller(0, melodic(i + 5), 10, pans[i]);
    }
    for (int i = 0; i < 5; ++i) {
        track.noteOn(11 * i + 1, melodic(i), 55 + 4 * i, 100);
        track.noteOn(5, melodic(i + 5), 67 + i, 80);
    }
    for (int i = 0; i < 5; ++i) track.noteOff(290 + 13 * i, melodic(i), 55 + 4 * i);
    // Volume and expression change the gains of held notes.
    track.noteOn(40, melodic(2), 72, 110).controller(150, melodic(2), 7, 60)
        .controller(37, melodic(2), 11, 90).noteOff(200, melodic(2), 72);
    track.endOfTrack(300);
    return track;
}

// Tremolo on two channels, and pitch bends on a looping and a vibrato program, with a bend
// range of 12 semitones set through the registered parameter.
MidiTrack tremoloAndBendSong() {
    MidiTrack track;
    track.programChange(0, 0, Tremolo).controller(0, 0, 10, 64);
    track.programChange(0, 1, Tremolo).controller(0, 1, 10, 20);
    track.programChange(0, 2, ForwardLoop).controller(0, 2, 10, 90);
    track.programChange(0, 3, BidirectionalLoopVibrato).controller(0, 3, 10, 64);
    track.controller(0, 3, 101, 0).controller(0, 3, 100, 0).controller(0, 3, 6, 12);
    track.noteOn(0, 0, 60, 100).noteOn(13, 1, 67, 90).noteOn(17, 2, 64, 100).noteOn(3, 3, 52, 100);
    for (int k = 0; k < 24; ++k) {
        int value = 8192 + int(std::lround(8000 * std::sin(k * 0.7)));
        track.pitchWheel(19, 2, value).pitchWheel(0, 3, 16383 - value);
    }
    track.pitchWheel(10, 2, 0).pitchWheel(0, 3, 16383);
    track.noteOff(300, 0, 60).noteOff(20, 1, 67).noteOff(20, 2, 64).noteOff(20, 3, 52);
    track.endOfTrack(200);
    return track;
}

// Pre-resampled drums, and voices killed in every pan mode: a repeated note kills the
// sounding one, and "all sounds off" (controller 120) kills a whole channel.
MidiTrack drumsAndFadesSong() {
    MidiTrack track;
    const int pans[] = {0, 30, 64, 127};
    for (int i = 0; i < 4; ++i)
        track.programChange(0, i, i % 2 ? LoopWithoutEnvelope : ForwardLoop)
            .controller(0, i, 10, pans[i]);
    for (int beat = 0; beat < 8; ++beat) {
        track.noteOn(beat ? 57 : 0, 9, drumNotes[beat % 3], 80 + 5 * beat);
        if (beat % 2 == 0) track.noteOn(0, 9, 42, 70);
        int ch = beat % 4;
        track.noteOn(3, ch, 60 + beat, 100);
        track.noteOn(29, ch, 60 + beat, 100);  // the same note again: the first one fades
    }
    for (int ch = 0; ch < 4; ++ch) track.controller(23, ch, 120, 0);
    track.noteOn(40, 9, 38, 127).noteOn(1, 9, 38, 127);
    track.endOfTrack(300);
    return track;
}

// What the engine played before gains ramped, voices faded longer and the mix was limited,
// and must still play the same: looping samples without envelope (which play on to the end
// of their data once released) and a sample without loop, on channels that take their
// patches' panning (spread, hard left, hard right), several voices at once, one channel's
// notes held by the sustain pedal; no envelope, no controller but the pedal, no note struck
// again while it sounds, and nowhere near full scale.
MidiTrack withoutEnvelopeSong() {
    MidiTrack track;
    const int programs[] = {LoopWithoutEnvelope, BidirectionalLoopWithoutEnvelope,
                            LoopWithoutEnvelopeLeft, LoopWithoutEnvelopeRight, ToEnd};
    for (int ch = 0; ch < 5; ++ch) track.programChange(0, ch, programs[ch]);
    track.controller(0, 0, 64, 127);
    for (int i = 0; i < 10; ++i) {
        int ch = i % 5;
        track.noteOn(i ? 67 : 0, ch, 48 + 3 * i, 40 + 3 * i);
        if (i >= 2) track.noteOff(29, (i - 2) % 5, 48 + 3 * (i - 2));
    }
    track.noteOff(150, 3, 72).noteOff(11, 4, 75);
    track.controller(211, 0, 64, 0);
    track.endOfTrack(480);
    return track;
}

// All of the above at once, for the converters.
MidiTrack mixedSong() {
    MidiTrack track;
    track.programChange(0, 0, Tremolo).controller(0, 0, 10, 40);
    track.programChange(0, 1, BidirectionalLoopVibrato).controller(0, 1, 10, 64);
    track.programChange(0, 2, ForwardLoop).controller(0, 2, 10, 127);
    track.programChange(0, 3, ToEnd).controller(0, 3, 10, 0);
    track.noteOn(0, 0, 57, 120).noteOn(0, 1, 64, 120).noteOn(0, 2, 69, 127).noteOn(0, 3, 45, 127);
    for (int beat = 0; beat < 6; ++beat) {
        track.noteOn(41, 9, drumNotes[beat % 3], 127);
        track.noteOn(37, 3, 45 + 2 * beat, 127);
        track.pitchWheel(11, 1, 8192 + 900 * beat);
    }
    track.noteOff(100, 0, 57).noteOff(0, 1, 64).noteOff(0, 2, 69);
    track.controller(60, 3, 120, 0);
    track.endOfTrack(240);
    return track;
}

}  // namespace

TEST_F(GoldenRender, ResamplingLoops) {
    EXPECT_EQ(hashBytes(render(resamplingSong(), "-Or1sS")), 0x5ace56a82e331c9dull);
}

// The programs keep one engine run from song to song (the player plays its list so): a song
// played again renders as it did the first time.
TEST_F(GoldenRender, ASongPlayedAgainInTheSameRunRendersTheSame) {
    std::string first = render(tremoloAndBendSong(), "-Or1sS");
    EXPECT_TRUE(render(tremoloAndBendSong(), "-Or1sS") == first);
}

TEST_F(GoldenRender, PanModesStereo) {
    EXPECT_EQ(hashBytes(render(panSong(), "-Or1sS")), 0xe242e6779eb4991dull);
}

TEST_F(GoldenRender, PanModesMono) {
    EXPECT_EQ(hashBytes(render(panSong(), "-Or1sM")), 0xe04298da60db7dceull);
}

TEST_F(GoldenRender, TremoloAndPitchBend) {
    EXPECT_EQ(hashBytes(render(tremoloAndBendSong(), "-Or1sS")), 0x757a0bdcfa646395ull);
}

// One of the killed voices dies 16 frames before the end of the second block and fades on
// into the third.
TEST_F(GoldenRender, DrumsAndFadeOutsStereo) {
    EXPECT_EQ(hashBytes(render(drumsAndFadesSong(), "-Or1sS")), 0x18cedaed28b31601ull);
}

TEST_F(GoldenRender, DrumsAndFadeOutsMono) {
    EXPECT_EQ(hashBytes(render(drumsAndFadesSong(), "-Or1sM")), 0x4708b16901529646ull);
}

// The largest magnitude among signed 16-bit little-endian values.
int32_t peak16(const std::string& bytes) {
    int32_t peak = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t value = int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
        peak = std::max(peak, std::abs(int32_t(value)));
    }
    return peak;
}

TEST_F(GoldenRender, WithoutEnvelopeOrControllerStereo) {
    std::string bytes = render(withoutEnvelopeSong(), "-Or1sS");
    EXPECT_GT(peak16(bytes), 3000);
    EXPECT_LT(peak16(bytes), 20000);
    EXPECT_EQ(hashBytes(bytes), 0xbcc75ed2cc416206ull);
}

TEST_F(GoldenRender, WithoutEnvelopeOrControllerMono) {
    std::string bytes = render(withoutEnvelopeSong(), "-Or1sM");
    EXPECT_GT(peak16(bytes), 3000);
    EXPECT_LT(peak16(bytes), 20000);
    EXPECT_EQ(hashBytes(bytes), 0x45f52875e28ef945ull);
}

// Every converter of the raw mode, and the two encodings of the WAVE mode. One process per
// case: the output mode keeps its encoding flags from one run of the engine to the next.
struct ConverterCase {
    const char* name;
    const char* output;
    uint64_t hash;
};

void PrintTo(const ConverterCase& c, std::ostream* out) { *out << c.output; }

class GoldenConverters : public GoldenRender,
                         public testing::WithParamInterface<ConverterCase> {};

TEST_P(GoldenConverters, PinnedOutput) {
    EXPECT_EQ(hashBytes(render(mixedSong(), GetParam().output)), GetParam().hash);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, GoldenConverters,
    testing::Values(ConverterCase{"Signed16", "-Or1sS", 0x45cc43347297fce4ull},
                    ConverterCase{"Unsigned16", "-Or1uS", 0x9e39a5f1596bdce4ull},
                    ConverterCase{"Signed16Swapped", "-Or1sxS", 0xc2b6add6f9f9d6e2ull},
                    ConverterCase{"Unsigned16Swapped", "-Or1uxS", 0xf376bac573a28fe2ull},
                    ConverterCase{"Signed8", "-Or8sS", 0xb9784f5591fa240bull},
                    ConverterCase{"Unsigned8", "-Or8uS", 0x84b473e2d2915b0bull},
                    ConverterCase{"ULaw", "-OrUS", 0x9397124f72735858ull},
                    ConverterCase{"Signed16Mono", "-Or1sM", 0xe6a12c37e11e7474ull},
                    ConverterCase{"ULawMono", "-OrUM", 0x6bbd1ee8e4d20df4ull},
                    ConverterCase{"Wave16", "-Ow1S", 0xdaf470fe169c6883ull},
                    ConverterCase{"Wave8Mono", "-Ow8M", 0x23accd35a615a57cull}),
    [](const testing::TestParamInfo<ConverterCase>& info) { return info.param.name; });
