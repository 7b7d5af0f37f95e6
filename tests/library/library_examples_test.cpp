// The examples as built in the tree: parallel_render writes each song's WAVE file the same as
// the veltrona program does, on several threads; game_music plays a looped song with another
// over it through SDL (its disk driver here, so that the sound can be read back).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/library/support/library_fixtures.h"
#include "tests/support/midi_file_builder.h"
#include "tests/support/run_program.h"

namespace {

const std::string Bin = std::string(BUILD_DIR) + "/bin/";

// A second small song, unlike the fixture's: a slow chord on the second tone and drums.
std::string chordSong(const FixtureSet& fixtures) {
    MidiTrack track;
    track.programChange(0, 2, 1).noteOn(0, 2, 60, 100).noteOn(0, 2, 64, 90).noteOn(120, 9, 36, 120)
        .noteOff(700, 2, 60).noteOff(0, 2, 64).noteOn(0, 9, 36, 80).endOfTrack(480);
    std::string path = fixtures.dir.file("chord.song.mid");
    EXPECT_TRUE(MidiFileBuilder(0, 1, 240).track(track).write(path));
    return path;
}

TEST(LibraryExamples, ParallelRenderWritesWhatTheProgramWrites) {
    FixtureSet fixtures;
    std::string chord = chordSong(fixtures);
    // Both play the project's default instrument set, from a folder without one.
    TempDir work;
    ProgramRun run = run_program({Bin + "parallel_render", "-j", "2", "out", fixtures.song,
                                  chord},
                                 work.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    // Named after the file, its last extension left out.
    for (const auto& [song, wave] : {std::pair{fixtures.song, "out/song.wav"},
                                     std::pair{chord, "out/chord.song.wav"}}) {
        std::string program = veltrona_output(work.path(), {"-Ow", song});
        ASSERT_GT(program.size(), 44u + 44100) << song;
        EXPECT_TRUE(work.read(wave) == program) << wave;
    }
}

TEST(LibraryExamples, ParallelRenderGoesOnAfterASongThatFails) {
    FixtureSet fixtures;
    TempDir work;
    work.write("broken.mid", "not a song");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"-j", "3", "out", "broken.mid", "missing.mid", fixtures.song}, 1, "broken.mid"},
        {{"-j", "0", "out", fixtures.song}, 2, "-j wants a number of threads"},
        {{"out"}, 2, "usage: parallel_render"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), Bin + "parallel_render");
        ProgramRun run = run_program(arguments, work.path());
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // The song that could be read was written all the same.
    EXPECT_TRUE(work.read("out/song.wav") == veltrona_output(work.path(), {"-Ow", fixtures.song}));
}

TEST(LibraryExamples, GameMusicPlaysThroughSdlHeadless) {
    FixtureSet fixtures;
    std::string chord = chordSong(fixtures);
    ProgramRun run = run_program(
        {"/bin/sh", "-c",
         "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=played.raw exec \"$0\" -t 1.5 -e 0.5 -g 0.8 "
         "\"$1\" \"$2\"",
         Bin + "game_music", fixtures.song, chord},
        fixtures.dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("the effect started 3 times"), std::string::npos) << run.out;
    // Float frames at 44100 Hz, as the example asks the device for them.
    std::string played = fixtures.dir.read("played.raw");
    ASSERT_GT(played.size(), size_t(44100 * 8 / 2)) << "less than half a second was played";
    size_t loud = 0;
    for (size_t at = 0; at + 4 <= played.size(); at += 4) {
        float value;
        std::memcpy(&value, played.data() + at, 4);
        ASSERT_LE(std::abs(value), 1.0f);
        if (std::abs(value) > 0.01f) ++loud;
    }
    EXPECT_GT(loud, played.size() / 4 / 4) << "mostly silence";
}

}  // namespace
