/*
 * Builds the shared test inputs: three synthesized GF1 patches, a configuration naming them, and a
 * one-track MIDI song that plays them, all written into the FixtureSet's own TempDir. It also
 * holds helpers that run the veltrona program into a temporary file, render a song through the
 * library buffer by buffer, and start a synth. Each helper turns a failure into a failed
 * expectation rather than stopping the test.
 */
#include "tests/library/support/library_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/gf1_patch_writer.h"
#include "tests/support/midi_file_builder.h"
#include "tests/support/run_program.h"

namespace {

// Makes 3000 values of a sine with `cycles` periods plus seeded noise. For example, 37.5 cycles
// gives an 80-value period. The peak is 0.8 of scale: about ±16000 when wide, ±80 otherwise.
Gf1Sample tone(bool wide, bool looping, double cycles, uint32_t seed) {
    Gf1Sample sample;
    int32_t count = 3000;
    for (int32_t i = 0; i < count; ++i) {
        // A linear congruential step; the top 16 bits, centred and divided by 32768, give noise in
        // [-1, 1).
        seed = seed * 1664525u + 1013904223u;
        double value = 0.7 * std::sin(2 * M_PI * cycles * i / count) +
                       0.1 * (double(int32_t(seed >> 16) - 32768) / 32768.0);
        sample.values.push_back(int32_t(value * (wide ? 20000 : 100)));
    }
    sample.modes = wide ? 0x01 : 0x00;
    if (looping) {
        sample.modes |= 0x04 | 0x20 | 0x40;  // loop, sustain, envelope
        // Wide samples get their loop points doubled: 2000 to 5000 instead of 1000 to 2500.
        sample.loopStart = 1000 * (wide ? 2 : 1);
        sample.loopEnd = 2500 * (wide ? 2 : 1);
    }
    sample.sampleRate = 32000;
    sample.vibratoRate = 60;
    sample.vibratoDepth = looping ? 40 : 0;
    return sample;
}

Gf1Patch patchOf(const Gf1Sample& sample) {
    Gf1Patch patch;
    patch.samples.push_back(sample);
    return patch;
}

MidiTrack fixtureTrack() {
    MidiTrack track;
    track.text(0, 3, "Fixture").text(0, 2, "(c) nobody\x01").tempo(0, 500000);
    track.programChange(0, 0, 0).controller(0, 0, 10, 30).controller(0, 0, 91, 80);
    track.programChange(0, 1, 1).controller(0, 1, 10, 100).controller(0, 1, 93, 60);
    // 480 ticks a quarter at 120 beats a minute: 960 ticks a second.
    for (int beat = 0; beat < 16; ++beat) {
        int ch = beat % 2;
        // Each note starts 300 ticks after the previous event (the first at 0) and ends 200 ticks
        // after the beat's last event. Channels alternate 0 and 1, and pitches rise from 55 to 70.
        track.noteOn(beat ? 300 : 0, ch, 55 + beat, 90);
        track.noteOn(17, 9, 36, 100);
        if (beat % 4 == 1) track.controller(11, 0, 7, 60 + 4 * beat);
        if (beat % 4 == 2) track.pitchWheel(7, 0, 8192 + 500 * beat);
        if (beat % 4 == 3) track.controller(5, 1, 11, 127 - 5 * beat);
        // Sustain goes on here and off at beat 11, holding channel 0's notes across those beats.
        if (beat == 6) track.controller(0, 0, 64, 127);
        if (beat == 11) track.controller(0, 0, 64, 0).controller(0, 1, 10, 64);
        if (beat == 8) track.text(0, 5, "la");
        track.noteOff(200, ch, 55 + beat);
    }
    track.noteOn(40, 0, 48, 110).noteOff(900, 0, 48);
    track.endOfTrack(100);
    return track;
}

}  // namespace

FixtureSet::FixtureSet() {
    writeGf1Patch(dir.file("loop.pat"), patchOf(tone(true, true, 37.5, 7)));
    writeGf1Patch(dir.file("plain.pat"), patchOf(tone(false, false, 80.0, 11)));
    writeGf1Patch(dir.file("drum.pat"), patchOf(tone(true, false, 150.0, 13)));
    // Programs 0 and 1 and drum key 36 match the program changes and channel 9 notes in
    // fixtureTrack.
    configuration = dir.write("kelvran.cfg", "dir " + dir.path() +
                                                 "\nbank 0\n0 loop\n1 plain\n"
                                                 "drumset 0\n36 drum\n");
    song = dir.file("song.mid");
    EXPECT_TRUE(MidiFileBuilder(0, 1, 480).track(fixtureTrack()).write(song));
}

std::string veltrona_output(const std::string& directory, std::vector<std::string> arguments) {
    TempDir output;
    std::string file = output.file("out");
    arguments.insert(arguments.begin(), {VELTRONA_BINARY, "-o", file});
    ProgramRun run = run_program(arguments, directory);
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file(file);
}

std::string render_to_end(vt_song* song, const std::function<int32_t()>& sizes,
                          int32_t frameBytes) {
    std::string bytes;
    std::vector<char> buffer;
    for (;;) {
        int32_t frames = sizes();
        // Resized on every call because sizes() may change; for example, 1024 frames of 4 bytes
        // need 4096 bytes.
        buffer.resize(size_t(frames) * size_t(frameBytes));
        int32_t rendered = vt_render(song, buffer.data(), frames);
        EXPECT_GE(rendered, 0) << vt_error_text();
        // A zero return ends the song; only the frames actually rendered are appended.
        if (rendered <= 0) return bytes;
        EXPECT_LE(rendered, frames);
        bytes.append(buffer.data(), size_t(rendered) * size_t(frameBytes));
    }
}

std::string render_to_end(vt_song* song, int32_t bufferFrames, int32_t frameBytes) {
    return render_to_end(song, [=] { return bufferFrames; }, frameBytes);
}

vt_synth* start_library(const char* configuration, const vt_settings* settings) {
    vt_synth* synth = nullptr;
    // synth starts null, so a start that leaves it untouched returns null.
    EXPECT_EQ(vt_start(configuration, settings, &synth), VT_OK) << vt_error_text();
    return synth;
}
