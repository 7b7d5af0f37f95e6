// Inputs at the edges of what the engine assumes must not make a render run away: a song
// renders exactly its length plus the two-second tail, whatever its tempo, pitch bend, loops,
// envelope or vibrato, and a song's length stops at MaxSongFrames, so its position never
// leaves 32 bits. Every frame costs each sounding voice a bounded amount of work (each
// resampling run produces at least one value, each vibrato update is followed by at least one
// value, each envelope update passes at most six stages), so the frames written measure the
// work done.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/control/control_interface.h"
#include "engine/instruments/instrument_loading.h"
#include "engine/midi/event_timing.h"
#include "engine/playback/play_list.h"
#include "tests/support/capture_interface.h"
#include "tests/support/engine_call.h"
#include "tests/support/gf1_patch_writer.h"
#include "tests/support/midi_file_builder.h"
#include "tests/support/recording_output.h"
#include "tests/support/temp_dir.h"

namespace {

EngineRun& run = test_run();

// Plays one file as the play list does, on the run's synth and player.
int32_t play(const std::string& path, OutputMode& output, InterfaceMode& ui) {
    PlayList list{run.synth, run.player, run.readerRegisters, output, ui, run.playCount};
    return playFile(list, path.c_str());
}

constexpr uint8_t Loop16 = 0x01 | 0x04 | 0x20 | 0x40;  // 16-bit, loop, sustain, envelope

std::vector<int32_t> values(int32_t count) {
    std::vector<int32_t> result;
    for (int32_t i = 0; i < count; ++i) result.push_back((i * 2000) % 30000 - 15000);
    return result;
}

// The song's length as the song loop reported it.
int32_t reportedLength(const CaptureInterface& capture) {
    for (const CapturedMessage& m : capture.messages) {
        int events = 0, samples = -1;
        if (std::sscanf(m.text.c_str(), "%d supported events, %d samples", &events, &samples) == 2)
            return samples;
    }
    return -1;
}

struct Case {
    const char* name;
    Gf1Sample sample;
    MidiTrack song;
    int32_t length;  // frames, at 8000 Hz (the tick length comes out a hair short)
};

// One second of a held note at 120 quarter notes per minute, division 96, at 8000 Hz.
MidiTrack held(MidiTrack before = {}) {
    return before.noteOn(0, 0, 60, 100).noteOff(192, 0, 60).endOfTrack();
}

TEST(RenderBound, DegenerateInputsRenderExactlyTheSongAndItsTail) {
    Gf1Sample plain{.values = values(64), .modes = Loop16, .loopStart = 0, .loopEnd = 128};
    // A loop a sixteenth of a value long, played with the largest step there is.
    Gf1Sample tiny = plain;
    tiny.loopStart = tiny.loopEnd = 2;
    tiny.fractions = 0x10;
    tiny.sampleRate = 65535;
    tiny.rootFreq = 1;
    Gf1Sample tinyBidirectional = tiny;
    tinyBidirectional.modes |= 0x08;
    Gf1Sample frozenEnvelope = plain;
    frozenEnvelope.envelopeRates = {0, 0, 0, 0, 0, 0};
    Gf1Sample fastVibrato = plain;
    fastVibrato.vibratoSweep = 1;
    fastVibrato.vibratoRate = 255;
    fastVibrato.vibratoDepth = 255;
    fastVibrato.tremoloRate = 255;
    fastVibrato.tremoloDepth = 255;

    MidiTrack bentDown;  // bend range 127 semitones, wheel fully down
    bentDown.controller(0, 0, 101, 0).controller(0, 0, 100, 0).controller(0, 0, 6, 127);
    bentDown.pitchWheel(0, 0, 0);
    MidiTrack frozenTempo;
    frozenTempo.tempo(0, 0);

    const std::vector<Case> cases = {
        {"plain", plain, held(), 7999},
        {"tiny loop, largest step", tiny, held(), 7999},
        {"tiny bidirectional loop", tinyBidirectional, held(), 7999},
        {"envelope rates 0", frozenEnvelope, held(), 7999},
        {"vibrato and tremolo at every update", fastVibrato, held(), 7999},
        {"bend range 127 fully down", plain, held(bentDown), 7999},
        {"tempo 0", plain, held(frozenTempo), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CaptureInterface capture;
        RecordingOutput output(8000);
        run.synth.settings.control_ratio = 1;
        run.synth.settings.voices = 48;
        std::string patch = writeGf1Patch(dir.file("p.pat"), Gf1Patch{.samples = {c.sample}});
        ASSERT_EQ(loadDefaultPatch(run.synth, capture, 8000, patch.c_str()), 0);
        std::string song = dir.write("s.mid", MidiFileBuilder(0, 1, 96).track(c.song).bytes());

        EXPECT_EQ(play(song, output, capture), ResultSongEnd);
        EXPECT_EQ(reportedLength(capture), c.length);
        EXPECT_EQ(output.totalFrames(), c.length + 2 * 8000);
    }
}

// The slowest tempo at the smallest division over the longest gap gives a song whose end
// would lie far beyond 32 bits of frames; it stops at MaxSongFrames. Skipping forward to its
// end and playing the tail must keep the position exact.
TEST(RenderBound, TheLongestSongEndsWithinThirtyTwoBits) {
    constexpr int32_t Rate = 45000;
    TempDir dir;
    CaptureInterface capture;
    RecordingOutput output(Rate);
    run.synth.settings.control_ratio = 22;
    MidiTrack track;
    track.tempo(0, 0xFFFFFF).noteOn(0, 0, 60, 100).noteOff(0x0FFFFFFF, 0, 60).endOfTrack();
    std::string song = dir.write("long.mid", MidiFileBuilder(0, 1, 1).track(track).bytes());

    // Skip forward by five seconds at every poll until the end is less than that away.
    int skips = 0;
    capture.onReadCommand = [&] {
        if (int64_t(run.player.songPosition) + 5 * Rate < run.player.songLength) {
            run.pendingCommand = CommandSkipForward;
            ++skips;
        }
    };
    EXPECT_EQ(play(song, output, capture), ResultSongEnd);
    EXPECT_EQ(reportedLength(capture), MaxSongFrames);
    EXPECT_EQ(skips, (MaxSongFrames - 4096) / (5 * Rate));
    EXPECT_TRUE(capture.has("Playing time: ~" + std::to_string(MaxSongFrames / Rate + 4) +
                            " seconds"));
    // One block before the first poll, then what is left after the last skip, and the tail.
    EXPECT_LT(output.totalFrames(), 4096 + 5 * Rate + 2 * Rate + 4096);
}

}  // namespace
