// What the library tells about a song: its length in frames, its events and texts, the
// instruments it lacks, and the position as it renders and seeks; the version and the texts
// of the result codes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "tests/library/support/library_fixtures.h"
#include "tests/support/midi_file_builder.h"
#include "tests/support/run_program.h"
#include "veltrona/veltrona.h"

namespace {

// Parses the frame and event counts from the verbose stderr of the program run on the fixture
// song, then expects the library to report the same counts for the same song.
TEST(LibrarySongInfo, CountsAsTheProgramAndHoldsTheTexts) {
    FixtureSet fixtures;
    ProgramRun run = run_program({VELTRONA_BINARY, "-v", "-c", fixtures.configuration, "-Or1sS",
                                  "-o", fixtures.dir.file("out.raw"), fixtures.song},
                                 fixtures.dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    int events = 0, length = 0;
    // "<events> supported events, <frames> samples", a line of the verbose level.
    size_t counts = run.err.find(" supported events, ");
    ASSERT_NE(counts, std::string::npos) << run.err;
    size_t start = run.err.rfind('\n', counts) + 1;  // 0 when it is the first line
    // Both fields must convert; a count other than two means the line was not in the expected
    // form.
    ASSERT_EQ(std::sscanf(run.err.c_str() + start, "%d supported events, %d samples", &events,
                          &length),
              2)
        << run.err;

    vt_synth* synth = start_library(fixtures.configuration.c_str());
    vt_song* song = nullptr;
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &song), VT_OK);
    vt_song_info info;
    ASSERT_EQ(vt_song_get_info(song, &info), VT_OK);
    EXPECT_EQ(info.song_frames, length);
    // The total adds a two-second tail of 2 × 44100 = 88200 frames after the last frame of music.
    EXPECT_EQ(info.total_frames, length + 2 * 44100);
    EXPECT_EQ(info.event_count, events);
    EXPECT_EQ(info.missing_instruments, 0);
    ASSERT_EQ(info.text_count, 3);
    EXPECT_STREQ(vt_song_text(song, 0), "Track name: Fixture");
    EXPECT_STREQ(vt_song_text(song, 1), "Copyright: (c) nobody.");
    EXPECT_STREQ(vt_song_text(song, 2), "Lyric: la");
    // Any index past the last text, or below zero, gives a null pointer.
    EXPECT_EQ(vt_song_text(song, 3), nullptr);
    EXPECT_EQ(vt_song_text(song, -1), nullptr);
    EXPECT_EQ(vt_song_get_info(song, nullptr), VT_ERROR_ARGUMENT);

    EXPECT_EQ(vt_song_position(song), 0);
    // Holds 5000 frames of interleaved 16-bit stereo, two samples a frame.
    std::vector<int16_t> frames(2 * 5000);
    EXPECT_EQ(vt_render(song, frames.data(), 5000), 5000);
    EXPECT_EQ(vt_render(song, frames.data(), 123), 123);
    // The position advances by the frames each render gives: 5000 + 123.
    EXPECT_EQ(vt_song_position(song), 5123);
    ASSERT_EQ(vt_seek(song, 70000), VT_OK);
    EXPECT_EQ(vt_song_position(song), 70000);
    // The loop stops when vt_render gives 0, so starting the sum at the seek target makes it count
    // every frame from 0 to the end.
    int32_t total = 70000;
    while (int32_t count = vt_render(song, frames.data(), 5000)) total += count;
    EXPECT_EQ(total, info.total_frames);
    EXPECT_EQ(vt_song_position(song), info.total_frames);
    vt_end(synth);
}

// Channel 0 strikes a note on program 5 and channel 1 on program 0, and only one lacking
// instrument is expected across both.
TEST(LibrarySongInfo, CountsTheInstrumentsASongLacks) {
    FixtureSet fixtures;
    MidiTrack track;
    track.programChange(0, 0, 5).noteOn(0, 0, 60, 100).programChange(0, 1, 0).noteOn(0, 1, 60, 100)
        .noteOff(480, 0, 60).noteOff(0, 1, 60).endOfTrack();
    std::string bytes = MidiFileBuilder(0, 1, 480).track(track).bytes();
    vt_synth* synth = start_library(fixtures.configuration.c_str());
    vt_song* song = nullptr;
    ASSERT_EQ(vt_song_open_memory(synth, bytes.data(), bytes.size(), &song), VT_OK);
    vt_song_info info;
    ASSERT_EQ(vt_song_get_info(song, &info), VT_OK);
    EXPECT_EQ(info.missing_instruments, 1);
    // The track holds no text events, so no texts are counted.
    EXPECT_EQ(info.text_count, 0);
    vt_end(synth);
}

// Texts come as stored, with their kind and their frame on either timeline: 480 ticks at the
// default tempo and division 480 are 22049 frames at 44100 Hz.
TEST(LibrarySongInfo, GivesTheTextsAsStoredWithTheirFrames) {
    FixtureSet fixtures;
    const std::string lyric = "\xC3\xA7" "a va \xE2\x99\xAA";  // UTF-8
    const std::string latin = std::string("caf\xE9\0bar", 8);    // neither ASCII nor UTF-8
    MidiTrack track;
    track.text(0, 3, "Piano").noteOn(480, 0, 60, 100).text(480, 5, lyric).text(0, 1, latin)
        .text(480, 6, "end").noteOff(480, 0, 60).text(480, 7, "after").endOfTrack();
    std::string bytes = MidiFileBuilder(0, 1, 480).track(track).bytes();
    vt_synth* synth = start_library(fixtures.configuration.c_str());
    vt_song* song = nullptr;
    ASSERT_EQ(vt_song_open_memory(synth, bytes.data(), bytes.size(), &song), VT_OK);

    struct Expected {
        int32_t kind;
        std::string bytes;
        int32_t playerFrame, fileFrame;
    };
    // On the file timeline, tick 960 falls at frame 44099; the programs' timeline drops the 480
    // ticks of lead before the first note, shifting every later frame back by 22050 (44099 becomes
    // 22049), while the track name at tick 0 stays at frame 0.
    const Expected expected[] = {{VT_TEXT_TRACK_NAME, "Piano", 0, 0},
                                 {VT_TEXT_LYRIC, lyric, 22049, 44099},
                                 {VT_TEXT_GENERAL, latin, 22049, 44099},
                                 {VT_TEXT_MARKER, "end", 44099, 66149},
                                 {VT_TEXT_CUE_POINT, "after", 88199, 110249}};
    // Keeps the pointers from the first pass so that the second pass can compare against them.
    const char* firstBytes[5];
    for (int timeline : {VT_TIMELINE_PLAYER, VT_TIMELINE_FILE}) {
        ASSERT_EQ(vt_song_set_timeline(song, timeline), VT_OK);
        vt_song_info info;
        ASSERT_EQ(vt_song_get_info(song, &info), VT_OK);
        ASSERT_EQ(info.text_count, 5);
        // A text after the last event does not lengthen the song; the End of Track does.
        EXPECT_EQ(info.song_frames, timeline == VT_TIMELINE_FILE ? 110249 : 66149);
        for (int32_t i = 0; i < 5; ++i) {
            vt_song_text_info text{};
            text.size = sizeof text;
            ASSERT_EQ(vt_song_get_text(song, i, &text), VT_OK) << i;
            EXPECT_EQ(text.kind, expected[i].kind) << i;
            EXPECT_EQ(std::string(text.bytes, text.length), expected[i].bytes) << i;
            // The bytes end with a zero just past the given length, even for the Latin text, which
            // holds a zero of its own at index 4.
            EXPECT_EQ(text.bytes[text.length], '\0') << i;
            EXPECT_EQ(text.frame, timeline == VT_TIMELINE_FILE ? expected[i].fileFrame
                                                               : expected[i].playerFrame)
                << i;
            // The bytes stay where they were given when only the timeline changes.
            if (timeline == VT_TIMELINE_PLAYER) firstBytes[i] = text.bytes;
            EXPECT_EQ(text.bytes, firstBytes[i]) << i;
        }
    }
    // The shown texts stay as they were.
    EXPECT_STREQ(vt_song_text(song, 1), "Lyric: ..a va ...");
    // Both the high byte and the embedded zero become dots.
    EXPECT_STREQ(vt_song_text(song, 2), "Text: caf..bar");
    vt_end(synth);
}

TEST(LibraryVersion, NamesTheVersionAndEveryResult) {
    std::string version = std::to_string(VT_VERSION_MAJOR) + "." +
                          std::to_string(VT_VERSION_MINOR) + "." +
                          std::to_string(VT_VERSION_PATCH);
    EXPECT_EQ(vt_version(), version);
    EXPECT_EQ(vt_version_number(), VT_VERSION);
    // Pins the numeric version to 0.2.0 through the macro that builds it.
    EXPECT_EQ(VT_VERSION, VT_VERSION_NUMBER(0, 2, 0));
    EXPECT_STREQ(vt_status_text(VT_OK), "success");
    // Walks down through every negative code from VT_ERROR_ARGUMENT to VT_ERROR_INTERNAL, so each
    // error code in that range must have a text of its own.
    for (int status = VT_ERROR_ARGUMENT; status >= VT_ERROR_INTERNAL; --status)
        EXPECT_STRNE(vt_status_text(status), "unknown result") << status;
    // A value outside the known codes falls back to the generic text.
    EXPECT_STREQ(vt_status_text(-100), "unknown result");
    // No call in this test has failed, so the last error text is expected to be empty.
    EXPECT_STREQ(vt_error_text(), "");
}

}  // namespace
