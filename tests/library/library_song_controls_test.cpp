// What a caller changes on a song while it plays: its gain from the next frame on, a channel's
// mute, and loops that go on from their start without a gap, whatever the sizes of the
// caller's buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/library/support/library_fixtures.h"
#include "tests/support/gf1_patch_writer.h"
#include "tests/support/midi_file_builder.h"
#include "veltrona/veltrona.h"

namespace {

constexpr int32_t Rate = 44100;
constexpr int32_t FrameBytes = 4;  // 16-bit stereo

// 960 ticks a second (480 a quarter note at 120 beats a minute).
uint32_t ticks(double seconds) { return uint32_t(std::lround(seconds * 960)); }

class LibrarySongControls : public testing::Test {
protected:
    void TearDown() override { vt_end(synth); }

    vt_song* open(const std::string& bytes) {
        vt_song* song = nullptr;
        EXPECT_EQ(vt_song_open_memory(synth, bytes.data(), bytes.size(), &song), VT_OK)
            << vt_error_text();
        return song;
    }

    // `frames` frames (fewer at the song's end) in buffers of `bufferFrames`.
    static std::string render(vt_song* song, int32_t frames, int32_t bufferFrames = 4096) {
        std::string bytes;
        std::vector<char> buffer(size_t(bufferFrames) * FrameBytes);
        while (frames > 0) {
            int32_t rendered = vt_render(song, buffer.data(), std::min(frames, bufferFrames));
            EXPECT_GE(rendered, 0) << vt_error_text();
            if (rendered <= 0) break;
            bytes.append(buffer.data(), size_t(rendered) * FrameBytes);
            frames -= rendered;
        }
        return bytes;
    }

    static std::string frameRange(const std::string& bytes, int32_t from, int32_t to) {
        return bytes.substr(size_t(from) * FrameBytes, size_t(to - from) * FrameBytes);
    }

    FixtureSet fixtures;
    vt_synth* synth = start_library(fixtures.configuration.c_str());
};

TEST_F(LibrarySongControls, GainScalesFromTheNextFrameAndOneGivesTheRenderedSamples) {
    std::string song = read_file(fixtures.song);
    vt_song* plain = open(song);
    std::string expected = render_to_end(plain, 4096);
    vt_song_close(plain);

    // Frames kept from a block for the next call take the gain of the call that gives them.
    vt_song* changed = open(song);
    std::string rendered = render(changed, 1000, 300);
    ASSERT_EQ(vt_song_set_gain(changed, 0.0f), VT_OK);
    std::string silent = render(changed, 3000, 700);
    ASSERT_EQ(vt_song_set_gain(changed, 1.0f), VT_OK);
    rendered += silent + render_to_end(changed, 1234);
    vt_song_close(changed);
    ASSERT_EQ(rendered.size(), expected.size());
    EXPECT_TRUE(frameRange(rendered, 0, 1000) == frameRange(expected, 0, 1000));
    EXPECT_EQ(silent, std::string(3000 * FrameBytes, '\0'));
    EXPECT_TRUE(rendered.substr(4000 * FrameBytes) == expected.substr(4000 * FrameBytes));

    // A gain of 0.5 halves every sample, rounded toward zero.
    vt_song* half = open(song);
    ASSERT_EQ(vt_song_set_gain(half, 0.5f), VT_OK);
    std::string halved = render_to_end(half, 4096);
    vt_song_close(half);
    ASSERT_EQ(halved.size(), expected.size());
    size_t wrong = 0;
    for (size_t i = 0; i + 1 < expected.size(); i += 2) {
        int16_t full, scaled;
        std::memcpy(&full, expected.data() + i, 2);
        std::memcpy(&scaled, halved.data() + i, 2);
        wrong += std::abs(scaled - full / 2) > 1;
    }
    EXPECT_EQ(wrong, 0u);
}

// A muted channel sounds as if its notes were not in the song; its controllers still count.
TEST_F(LibrarySongControls, AMutedChannelRendersAsTheSongWithoutItsNotes) {
    auto build = [](bool secondChannelNotes) {
        MidiTrack track;
        track.programChange(0, 0, 0).programChange(0, 1, 1);
        for (int beat = 0; beat < 8; ++beat) {
            track.noteOn(beat ? ticks(0.25) : 0, 0, 60 + beat, 100);
            track.controller(ticks(0.05), 1, 7, 40 + 10 * beat);
            if (secondChannelNotes) track.noteOn(0, 1, 67, 100);
            track.noteOff(ticks(0.2), 0, 60 + beat);
            if (secondChannelNotes) track.noteOff(0, 1, 67);
        }
        return MidiFileBuilder(0, 1, 480).track(track.endOfTrack()).bytes();
    };
    vt_song* without = open(build(false));
    std::string expected = render_to_end(without, 4096);
    vt_song_close(without);
    vt_song* muted = open(build(true));
    ASSERT_EQ(vt_song_mute_channel(muted, 1, 1), VT_OK);
    EXPECT_TRUE(render_to_end(muted, 999) == expected);
    vt_song_close(muted);
}

// Two looping tones whose notes fade out within a few milliseconds of their note-off, so that
// a song that rests for a second sounds nothing at its end.
std::string writeQuickSet(TempDir& dir) {
    for (int tone = 0; tone < 2; ++tone) {
        Gf1Sample sample;
        for (int32_t i = 0; i < 2000; ++i)
            sample.values.push_back(int32_t(12000 * std::sin(2 * M_PI * (5 + 3 * tone) * i / 2000)));
        sample.modes = 0x01 | 0x04 | 0x20 | 0x40;  // 16-bit, loop, sustain, envelope
        sample.loopStart = 0;
        sample.loopEnd = 4000;
        sample.envelopeRates = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
        Gf1Patch patch;
        patch.samples.push_back(sample);
        writeGf1Patch(dir.file("tone" + std::to_string(tone) + ".pat"), patch);
    }
    return dir.write("quick.cfg", "dir " + dir.path() + "\nbank 0\n0 tone0\n1 tone1\n");
}

// Notes every half second (the last note-off a second before the song's end, so that nothing
// sounds there), volume and program changes before the inner loop's start and inside it, and a
// note held across the inner loop's end.
std::string loopSong() {
    MidiTrack track;
    track.programChange(0, 0, 0);
    uint32_t now = 0;
    auto at = [&](double seconds) {
        uint32_t delta = ticks(seconds) - now;
        now = ticks(seconds);
        return delta;
    };
    for (int beat = 0; beat < 9; ++beat) {
        double start = beat * 0.5;
        if (beat == 2) track.controller(at(1.0), 0, 7, 70).programChange(0, 0, 1);
        if (beat == 6) track.controller(at(3.0), 0, 7, 120).programChange(0, 0, 0);
        track.noteOn(at(start), 0, 60 + beat, 100);
        track.noteOff(at(start + (beat == 8 ? 0.9 : 0.25)), 0, 60 + beat);
    }
    track.controller(at(5.9), 0, 10, 64);
    return MidiFileBuilder(0, 1, 480).track(track.endOfTrack()).bytes();
}

class LibrarySongLoops : public LibrarySongControls {
protected:
    void SetUp() override {
        vt_end(synth);
        synth = start_library(writeQuickSet(fixtures.dir).c_str());
    }
};

TEST_F(LibrarySongLoops, AWholeSongLoopRepeatsItExactlyInAnyBufferSizes) {
    vt_song* song = open(loopSong());
    vt_song_info info;
    ASSERT_EQ(vt_song_get_info(song, &info), VT_OK);
    int32_t length = info.song_frames;
    std::string once = render(song, length);
    ASSERT_EQ(vt_seek(song, 0), VT_OK);
    ASSERT_EQ(vt_song_set_loop(song, 0, length), VT_OK);
    for (int32_t bufferFrames : {4096, 777}) {
        SCOPED_TRACE(bufferFrames);
        std::string looped = render(song, 3 * length + 500, bufferFrames);
        ASSERT_EQ(looped.size(), size_t(3 * length + 500) * FrameBytes);
        for (int pass = 0; pass < 3; ++pass) {
            std::string p = frameRange(looped, pass * length, (pass + 1) * length);
            size_t first = 0;
            while (first < p.size() && p[first] == once[first]) ++first;
            EXPECT_TRUE(p == once) << pass << " first difference at frame " << first / 4 << " of " << length;
        }
        EXPECT_EQ(vt_song_position(song), 500);
        ASSERT_EQ(vt_seek(song, 0), VT_OK);
    }
    vt_song_close(song);
}

TEST_F(LibrarySongLoops, AnInnerLoopReleasesTheNotesAtItsSeamAndTakesTheControllersOfItsStart) {
    const int32_t start = int32_t(1.4 * Rate), end = int32_t(4.5 * Rate);
    vt_song* song = open(loopSong());
    std::string once = render(song, end);
    ASSERT_EQ(vt_seek(song, 0), VT_OK);
    ASSERT_EQ(vt_song_set_loop(song, start, end), VT_OK);
    std::string looped = render(song, end + (end - start), 1000);
    EXPECT_EQ(vt_song_position(song), start);
    EXPECT_TRUE(frameRange(looped, 0, end) == once);
    // No gap: the note held across the seam fades out after it...
    std::string seam = frameRange(looped, end, end + 100);
    EXPECT_NE(seam, std::string(seam.size(), '\0'));
    // ...and is gone a second later, when the second pass plays as the first did, with the
    // volume and the program the song had at the loop's start.
    const int32_t settled = start + Rate;
    EXPECT_TRUE(frameRange(looped, end + (settled - start), 2 * end - start) ==
                frameRange(once, settled, end));

    // Ending the loop plays on to the song's end from where the song is, also when the frames
    // rendered ahead had gone round the seam.
    ASSERT_EQ(vt_seek(song, end - 10), VT_OK);
    render(song, 5);
    ASSERT_EQ(vt_song_set_loop(song, 0, 0), VT_OK);
    EXPECT_EQ(vt_song_position(song), end - 5);
    render(song, 10);
    EXPECT_EQ(vt_song_position(song), end + 5);
    vt_song_close(song);
}

// The file's own timeline keeps the silence before the first note (2 s) and after the last
// note-off up to the End of Track (3 s), so that a loop of the whole song keeps the music's
// time; the programs' timeline drops both.
TEST_F(LibrarySongLoops, TheFilesTimelineRunsFromTickZeroToTheEndOfTrack) {
    MidiTrack track;
    track.programChange(0, 0, 0).noteOn(ticks(2.0), 0, 60, 100).noteOff(ticks(0.5), 0, 60);
    track.noteOn(ticks(0.25), 0, 64, 100).noteOff(ticks(0.75), 0, 64).endOfTrack(ticks(3.0));
    std::string bytes = MidiFileBuilder(0, 1, 480).track(track).bytes();
    vt_song* song = open(bytes);
    std::string programs = render_to_end(song, 4096);
    vt_song_info info;
    ASSERT_EQ(vt_song_get_info(song, &info), VT_OK);
    EXPECT_NEAR(info.song_frames, 1.5 * Rate, 2);

    ASSERT_EQ(vt_song_set_timeline(song, VT_TIMELINE_FILE), VT_OK);
    ASSERT_EQ(vt_song_get_info(song, &info), VT_OK);
    const int32_t length = info.song_frames;
    EXPECT_NEAR(length, 6.5 * Rate, 2);
    EXPECT_EQ(info.total_frames, length + 2 * Rate);
    std::string once = render(song, length);
    const int32_t firstNote = 2 * Rate;
    std::string lead = frameRange(once, 0, firstNote - 1);
    EXPECT_EQ(lead, std::string(lead.size(), '\0'));
    std::string music = frameRange(once, firstNote + 1, firstNote + 1000);
    EXPECT_NE(music, std::string(music.size(), '\0'));
    std::string rest = frameRange(once, int32_t(5.0 * Rate), length);
    EXPECT_EQ(rest, std::string(rest.size(), '\0'));

    // Looped, the song keeps its silences at both ends.
    ASSERT_EQ(vt_seek(song, 0), VT_OK);
    ASSERT_EQ(vt_song_set_loop(song, 0, length), VT_OK);
    std::string looped = render(song, 2 * length, 1500);
    EXPECT_TRUE(frameRange(looped, 0, length) == once);
    EXPECT_TRUE(frameRange(looped, length, 2 * length) == once);

    // Back on the programs' timeline, from its start and without the loop.
    ASSERT_EQ(vt_song_set_timeline(song, VT_TIMELINE_PLAYER), VT_OK);
    EXPECT_EQ(vt_song_position(song), 0);
    EXPECT_TRUE(render_to_end(song, 4096) == programs);
    vt_song_close(song);
}

}  // namespace
