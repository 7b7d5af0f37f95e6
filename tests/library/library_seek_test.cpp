// A seek through the library followed by rendering gives what the engine's own change of
// position gives: the same song played by the engine's entry in this process, with the play
// command left for the poll after a chosen block (the engine inside the library is a copy of
// its own, apart from this one). Seeking into the tail and to the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "engine/control/control_interface.h"
#include "tests/library/support/library_fixtures.h"
#include "tests/support/capture_interface.h"
#include "tests/support/engine_call.h"
#include "veltrona/veltrona.h"

namespace {

constexpr int32_t Rate = 44100;
constexpr int32_t Block = 4096;
constexpr int32_t FrameBytes = 4;

struct SeekCase {
    const char* name;
    PlayCommand command;
    int32_t block;   // the command is read at the poll after this many blocks
    int32_t target;  // the position the engine moves to from there
};

void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.name; }

class SeekThroughLibrary : public testing::TestWithParam<SeekCase> {};

TEST_P(SeekThroughLibrary, RendersWhatTheEnginesOwnSeekRenders) {
    const SeekCase& c = GetParam();
    FixtureSet fixtures;
    std::string engineOutput = fixtures.dir.file("engine.raw");
    {
        ASSERT_EQ(chdir(fixtures.dir.path().c_str()), 0);
        CaptureInterface capture(0);
        int polls = 0;
        capture.onReadCommand = [&] {
            if (++polls == c.block) test_run().pendingCommand = c.command;
        };
        EngineCall call =
            call_engine_main({"veltrona", "-Or1sS", "-o", engineOutput, fixtures.song});
        ASSERT_EQ(call.status, 0) << call.err;
    }
    std::string engine = read_file(engineOutput);

    vt_synth* synth = start_library(fixtures.configuration.c_str());
    vt_song* song = nullptr;
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &song), VT_OK) << vt_error_text();
    // Up to the block boundary in odd pieces, so that frames wait in the library's ring.
    std::string before;
    std::vector<char> buffer(1000 * FrameBytes);
    while (int32_t(before.size()) < c.block * Block * FrameBytes) {
        int32_t left = c.block * Block - int32_t(before.size()) / FrameBytes;
        int32_t frames = vt_render(song, buffer.data(), std::min(left, 1000));
        ASSERT_GT(frames, 0);
        before.append(buffer.data(), size_t(frames) * FrameBytes);
    }
    ASSERT_EQ(vt_seek(song, c.target), VT_OK) << vt_error_text();
    EXPECT_EQ(vt_song_position(song), c.target);
    std::string after = render_to_end(song, 777);
    EXPECT_EQ(before.size() + after.size(), engine.size());
    EXPECT_TRUE(before + after == engine);
    vt_end(synth);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SeekThroughLibrary,
    testing::Values(SeekCase{"SkipForward", CommandSkipForward, 7, 7 * Block + 5 * Rate},
                    SeekCase{"SkipBackward", CommandSkipBackward, 60, 60 * Block - 5 * Rate},
                    SeekCase{"Restart", CommandRestart, 40, 0}),
    [](const testing::TestParamInfo<SeekCase>& info) { return info.param.name; });

// Inside the two-second tail the seek stops every voice, so what is left of the tail is
// silence; at the very end nothing is left to render. A seek back from the end plays again.
// (Dry: the song's last note, struck again and released at the seek, would ring on in the
// reverberation its channel sends to.)
TEST(SeekThroughLibrary, IntoTheTailAndToTheEnd) {
    FixtureSet fixtures;
    vt_settings settings;
    vt_default_settings(&settings);
    settings.effects = 0;
    vt_synth* synth = start_library(fixtures.configuration.c_str(), &settings);
    vt_song* song = nullptr;
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &song), VT_OK);
    vt_song_info info;
    ASSERT_EQ(vt_song_get_info(song, &info), VT_OK);
    std::string whole = render_to_end(song, 4096);
    ASSERT_EQ(whole.size(), size_t(info.total_frames) * FrameBytes);

    ASSERT_EQ(vt_seek(song, info.song_frames + 1000), VT_OK);
    EXPECT_EQ(vt_song_position(song), info.song_frames + 1000);
    std::string tail = render_to_end(song, 3000);
    EXPECT_EQ(tail, std::string(size_t(2 * Rate - 1000) * FrameBytes, '\0'));
    EXPECT_EQ(vt_song_position(song), info.total_frames);

    ASSERT_EQ(vt_seek(song, info.total_frames), VT_OK);
    int16_t frame[2];
    EXPECT_EQ(vt_render(song, frame, 1), 0);
    EXPECT_EQ(vt_seek(song, info.total_frames + 1), VT_ERROR_ARGUMENT);
    EXPECT_EQ(vt_seek(song, -1), VT_ERROR_ARGUMENT);

    ASSERT_EQ(vt_seek(song, 0), VT_OK);
    EXPECT_TRUE(render_to_end(song, 65536) == whole);
    vt_end(synth);
}

}  // namespace
