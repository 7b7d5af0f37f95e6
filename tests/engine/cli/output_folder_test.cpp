// veltrona --output-dir DIR [--jobs N] SONG...: a file per song, named after it, several
// rendered at a time, each byte for byte what a one-song run writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/cli/veltrona_fixture.h"

namespace {

// Adds a third song in a subfolder, more/chord.mid, so the tests can check that a song's file is
// named after its base name and not its path.
class OutputFolderTest : public VeltronaProgramTest {
protected:
    void SetUp() override {
        VeltronaProgramTest::SetUp();
        // writeTonePatch rewrites kelvran.cfg with a saw tooth as program 0; without it every song
        // renders as silence, so files swapped between songs would still compare equal.
        writeTonePatch();  // so that the files differ from song to song
        MidiTrack chord;
        // Both notes start at tick 0 and end together 960 ticks later, because the second note-off
        // has a delta of 0.
        chord.noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 90).noteOff(960, 0, 60).noteOff(0, 0, 64);
        chord.endOfTrack();
        // The subfolder must exist before the builder writes into it.
        std::filesystem::create_directory(dir.file("more"));
        MidiFileBuilder(0, 1, 480).track(chord).write(dir.file("more/chord.mid"));
    }
};

TEST_F(OutputFolderTest, EachFileIsWhatAOneSongRunWrites) {
    struct Case {
        std::vector<std::string> options;
        const char* ending;
    };
    // With --output-dir there is no -o name, so the mode letters alone pick each case's file
    // ending: WAVE by default, raw for -Or8M and FLAC for -Of.
    for (const Case& c : {Case{{"--jobs", "2"}, "wav"}, Case{{"--jobs=3", "-s", "22.05"}, "wav"},
                          Case{{"-Or8M", "-A", "90"}, "raw"}, Case{{"-Of"}, "flac"}}) {
        // Emptied before each case so that a file from an earlier case cannot pass the exists
        // check.
        std::filesystem::remove_all(dir.file("out"));
        std::vector<std::string> arguments = {"song.mid", "--output-dir", "out", "blip.mid",
                                              "more/chord.mid"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ProgramRun folder = veltrona(arguments);
        ASSERT_EQ(folder.status, 0) << c.ending << folder.err;
        EXPECT_EQ(folder.out, "");
        for (const char* song : {"song", "blip", "chord"}) {
            // Only chord lives in more/, so its source path takes the prefix while its output name
            // stays "chord".
            std::string source = std::string(song == std::string("chord") ? "more/" : "") + song;
            std::vector<std::string> one = c.options;
            // A one-song run refuses --jobs, so it is dropped here: two entries for "--jobs 2",
            // one for "--jobs=3". This relies on --jobs being the first option, as it is in every
            // case that has it.
            if (one[0].rfind("--jobs", 0) == 0) one.erase(one.begin(), one.begin() + (one[0] == "--jobs" ? 2 : 1));
            one.insert(one.end(), {"-o", std::string("one.") + c.ending, source + ".mid"});
            ASSERT_EQ(veltrona(one).status, 0);
            std::string name = std::string("out/") + song + "." + c.ending;
            ASSERT_TRUE(std::filesystem::exists(dir.file(name))) << name;
            EXPECT_TRUE(dir.read(name) == dir.read(std::string("one.") + c.ending)) << name;
        }
    }
}

// The missing song gives status 3, yet song.mid beside it is still written.
TEST_F(OutputFolderTest, TheStatusIsTheWorstSongs) {
    ProgramRun run = veltrona({"--output-dir", "out", "--jobs", "2", "missing.mid", "song.mid"});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("missing.mid: No such file or directory"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/song.wav")));
}

TEST_F(OutputFolderTest, RequestsThatCannotWorkAreRefusedBeforeAnySong) {
    // A second song.mid in another folder makes both songs map to out/song.wav.
    dir.write("other/song.mid", dir.read("song.mid"));
    dir.write("file", "");
    const std::string tryHelp = "Try 'veltrona --help' for the options.\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"--jobs", "2", "song.mid"}, "--jobs: only with --output-dir\n" + tryHelp},
        {{"--output-dir", "out", "-o", "x.wav", "song.mid"},
         "--output-dir: -o cannot be given with it (each song gets a file of its own)\n" +
             tryHelp},
        {{"--output-dir", "out", "--jobs", "0", "song.mid"},
         "--jobs: '0' is not a number of songs at a time (1–1024)\n" + tryHelp},
        {{"--output-dir", "out", "-"},
         "--output-dir: a song from standard input (\"-\") has no name to give its file\n" +
             tryHelp},
        {{"--output-dir", "out", "song.mid", "other/song.mid"},
         "--output-dir: 'song.mid' and 'other/song.mid' would both be written to out/song.wav\n"},
        {{"--output-dir", "out", "-Od", "song.mid"},
         "--output-dir: the sound card writes no file: choose a file mode with -O (w, r, f or "
         "v)\n"},
        {{"--output-dir", "file", "song.mid"}, "--output-dir: 'file' is not a folder\n"},
        {{"--output-dir", "out", "--volume", "0", "song.mid"},
         "--volume: '0' is not a volume (1–800 percent)\n" + tryHelp},
    };
    // Every refusal exits with status 1 and leaves no out folder. The usage errors end with the
    // --help hint, while the name clash, sound-card and not-a-folder errors do not.
    for (const Case& c : cases) {
        ProgramRun run = veltrona(c.arguments);
        EXPECT_EQ(run.status, 1) << c.error;
        EXPECT_EQ(run.err, c.error);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << c.error;
    }
}

}  // namespace
