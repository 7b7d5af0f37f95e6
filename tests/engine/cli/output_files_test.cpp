// What the veltrona program does with the files around it: the songs and the configuration it
// reads are never written, an existing output survives whatever stops the run, every ending
// gets its format (also through a pipe, as decoders accept it), and failures have statuses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/gf1_patch_writer.h"
#include "tests/support/midi_file_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/sound_file_reader.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t SongFrames = 22049 + 2 * 44100;  // song.mid and its two-second tail

class OutputFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The programs never read the kelvran.cfg of their folder by themselves.
        setenv("VELTRONA_CONFIG", dir.file("kelvran.cfg").c_str(), 1);
        // The saw tooth as program 0, so that songs are not silence.
        writeGf1Patch(dir.file("tone.pat"), sawToothPatch());
        dir.write("kelvran.cfg", "bank 0\n0 tone\n");
        MidiTrack one;
        one.noteOn(0, 0, 60, 100).noteOff(480, 0, 60).endOfTrack();
        MidiFileBuilder(0, 1, 480).track(one).write(dir.file("song.mid"));
    }

    ProgramRun veltrona(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), VELTRONA_BINARY);
        return run_program(arguments, dir.path());
    }

    // A shell command line run in the test's folder; $V is the program.
    ProgramRun shell(const std::string& command) {
        return run_program({"/bin/bash", "-c", "V='" VELTRONA_BINARY "'; " + command}, dir.path());
    }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    TempDir dir;
};

// Whatever name the output has, an input it would destroy is refused before anything is
// written, with status 2: the input keeps every byte.
TEST_F(OutputFilesTest, TheInputIsNeverTheOutput) {
    std::filesystem::create_symlink("song.mid", dir.file("link.mid"));
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::copy_file(dir.file("song.mid"), dir.file("sub/found.mid"));
    const std::string song = dir.read("song.mid");
    const std::string configuration = dir.read("kelvran.cfg");
    const std::vector<std::string> before = names();
    for (std::vector<std::string> arguments : {
             std::vector<std::string>{"-Ow", "-o", "song.mid", "song.mid"},
             std::vector<std::string>{"-Ow", "-o", "./song.mid", "song.mid"},
             std::vector<std::string>{"-Ow", "-o", "sub/../song.mid", "song.mid"},
             std::vector<std::string>{"-Ow", "-o", "link.mid", "song.mid"},
             std::vector<std::string>{"-Ow", "-o", "song.mid", "link.mid"},
             std::vector<std::string>{"-Ow", "-o", "kelvran.cfg", "song.mid"},
             // A song found along the search path.
             std::vector<std::string>{"-Ow", "-L", "sub", "-o", "sub/found.mid", "found.mid"},
             // Swapped arguments: the song named as the output, another name as the song.
             std::vector<std::string>{"-o", "song.mid", "song.wav"},
             std::vector<std::string>{"-Ow", "-o", "song.mid", "song.wav"},
         }) {
        ProgramRun run = veltrona(arguments);
        SCOPED_TRACE(arguments[arguments.size() - 3] + " " + arguments[arguments.size() - 2] +
                     " " + arguments.back() + ": " + run.err);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(dir.read("song.mid"), song);
        EXPECT_EQ(dir.read("sub/found.mid"), song);
        EXPECT_EQ(dir.read("kelvran.cfg"), configuration);
        EXPECT_EQ(names(), before);
    }
    ProgramRun same = veltrona({"-Ow", "-o", "./song.mid", "song.mid"});
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.err.find("./song.mid: the output is the same file as the song"),
              std::string::npos)
        << same.err;
}

// Starts veltrona in the test's folder with the signals it ends by at their defaults (the test
// runner may ignore some), its output streams closed.
pid_t startVeltrona(const std::string& folder, const std::vector<std::string>& arguments) {
    pid_t child = fork();
    if (child == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::vector<char*> argv = {const_cast<char*>(VELTRONA_BINARY)};
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// The size of the first temporary of `output` in `folder`, or -1 when there is none.
int64_t temporarySize(const std::string& folder, const std::string& output) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("." + output + ".", 0) == 0) return int64_t(entry.file_size());
    }
    return -1;
}

// An existing output keeps every byte when the song is missing or a signal ends the run half
// way, and no temporary stays behind; the program ends by the signal, as shells expect.
TEST_F(OutputFilesTest, AnExistingOutputSurvivesAMissingSongAndEverySignal) {
    const std::string kept = "an older rendering";
    dir.write("keep.wav", kept);
    ProgramRun missing = veltrona({"-o", "keep.wav", "missing.mid"});
    EXPECT_EQ(missing.status, 3) << missing.err;
    EXPECT_EQ(dir.read("keep.wav"), kept);

    // Ten hours of song: far more than is rendered before the signal comes.
    MidiTrack long_;
    long_.noteOn(0, 0, 60, 100).noteOff(34560000, 0, 60).endOfTrack();
    MidiFileBuilder(0, 1, 480).track(long_).write(dir.file("long.mid"));
    const std::vector<std::string> before = names();
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        pid_t child = startVeltrona(dir.path(), {"-idqq", "-o", "keep.wav", "long.mid"});
        ASSERT_GT(child, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (temporarySize(dir.path(), "keep.wav") <= 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GT(temporarySize(dir.path(), "keep.wav"), 0);
        kill(child, signalNumber);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        EXPECT_EQ(dir.read("keep.wav"), kept);
        EXPECT_EQ(names(), before);
    }
}

// Every ending writes its own format; the lossless ones hold exactly the raw samples, in a file
// and through a pipe (where the headers cannot be completed at the end).
TEST_F(OutputFilesTest, EveryEndingWritesItsFormatInAFileAndThroughAPipe) {
    ASSERT_EQ(veltrona({"-Or1sS", "-o", "song.raw", "song.mid"}).status, 0);
    std::string raw = dir.read("song.raw");
    ASSERT_EQ(raw.size(), size_t(SongFrames) * 4);
    std::vector<int16_t> expected(raw.size() / 2);
    std::memcpy(expected.data(), raw.data(), raw.size());

    struct Case {
        std::string ending;
        std::string mode;
        int format;
    };
    for (const Case& c : {Case{"flac", "-Of", SF_FORMAT_FLAC}, Case{"aiff", "-Oa", SF_FORMAT_AIFF},
                          Case{"aif", "-Oa", SF_FORMAT_AIFF}, Case{"au", "-Ou", SF_FORMAT_AU},
                          Case{"caf", "-Oc", SF_FORMAT_CAF}, Case{"w64", "-OW", SF_FORMAT_W64},
                          Case{"rf64", "-OR", SF_FORMAT_RF64}}) {
        ProgramRun file = veltrona({"-o", "out." + c.ending, "song.mid"});
        ASSERT_EQ(file.status, 0) << c.ending << file.err;
        ProgramRun pipe = shell("\"$V\" " + c.mode + " -o - song.mid | cat > piped." + c.ending);
        ASSERT_EQ(pipe.status, 0) << c.ending << pipe.err;
        for (const std::string& name : {"out." + c.ending, "piped." + c.ending}) {
            SoundFile decoded = read_sound_file(dir.file(name));
            ASSERT_TRUE(decoded.opened) << name;
            EXPECT_EQ(decoded.info.format & SF_FORMAT_TYPEMASK, c.format) << name;
            EXPECT_EQ(decoded.info.channels, 2) << name;
            EXPECT_TRUE(decoded.samples == expected) << name;
        }
    }
}

// FLAC and Ogg Vorbis through a pipe are streams their own tools accept, and decode as the
// files do.
TEST_F(OutputFilesTest, FlacAndOggThroughAPipePassTheirTools) {
    struct Case {
        const char* mode;
        const char* ending;
        const char* check;
    };
    for (Case c : {Case{"-Of", "flac", "flac -s -t"}, Case{"-Ov", "ogg", "ogginfo -q"}}) {
        std::string file = std::string("file.") + c.ending;
        std::string piped = std::string("piped.") + c.ending;
        ASSERT_EQ(veltrona({c.mode, "-o", file, "song.mid"}).status, 0);
        ProgramRun pipe = shell(std::string("\"$V\" ") + c.mode + " -o - song.mid | cat > " +
                                piped + " && " + c.check + " " + piped);
        EXPECT_EQ(pipe.status, 0) << c.ending << ": " << pipe.err << pipe.out;
        SoundFile fromFile = read_sound_file(dir.file(file));
        SoundFile fromPipe = read_sound_file(dir.file(piped));
        ASSERT_TRUE(fromPipe.opened) << c.ending;
        EXPECT_EQ(fromPipe.samples.size(), size_t(SongFrames) * 2) << c.ending;
        EXPECT_TRUE(fromPipe.samples == fromFile.samples) << c.ending;
    }
}

// An ending no mode writes is refused before anything is made, naming the ending, unless -O
// names the format.
TEST_F(OutputFilesTest, AnEndingThatCannotBeWrittenIsRefused) {
    for (const char* name : {"song.mp3", "song.opus", "other.mid"}) {
        ProgramRun run = veltrona({"-o", name, "song.mid"});
        EXPECT_EQ(run.status, 2) << name;
        std::string ending = std::strrchr(name, '.');
        EXPECT_NE(run.err.find(std::string(name) + ": cannot write a file ending in \"" + ending +
                               "\"; the endings it can write are .wav .raw .flac"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    }
    EXPECT_EQ(veltrona({"-Ow", "-o", "song.mp3", "song.mid"}).status, 0);
    EXPECT_EQ(dir.read("song.mp3").substr(0, 4), "RIFF");
}

// A reader that goes away is a failed write: its message and status 4, not a silent death.
TEST_F(OutputFilesTest, AClosedPipeIsAWriteFailure) {
    ProgramRun run =
        shell("\"$V\" -Ow -o - song.mid | head -c 100 > /dev/null; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("standard output: Broken pipe"), std::string::npos) << run.err;
}

// Instruments that cannot be loaded are said, with where they were looked for and what to
// install, and the run fails instead of leaving a silent file as if all went well.
TEST_F(OutputFilesTest, MissingInstrumentsGiveAMessageAndAFailingStatus) {
    struct Case {
        std::string configuration;
        std::vector<std::string> arguments;
        int status;
        std::string said;
    };
    for (const Case& c : {
             Case{"bank 0\n0 nowhere\n", {"-o", "out.wav", "song.mid"}, 3,
                  "The song's instruments could not be loaded; patch files were looked for in"},
             Case{"bank 0\n0 tone\n", {"-P", "nowhere.pat", "-o", "out.wav", "song.mid"}, 1,
                  "The default instrument (-P nowhere.pat) could not be loaded; patch files were "
                  "looked for in"},
         }) {
        dir.write("kelvran.cfg", c.configuration);
        ProgramRun run = veltrona(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("apt install freepats"), std::string::npos) << run.err;
    }
}

}  // namespace
