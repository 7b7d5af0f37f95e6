// The veltrona program run as a user runs it: file formats and sizes, standard output, play
// lists with unreadable files, and its exit statuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/midi_file_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Two seconds at 44100 frames a second: every song's output is its notes followed by this many
// frames, so blip.mid, which has no length, renders exactly TailFrames frames.
constexpr int32_t TailFrames = 2 * 44100;

// Copies the four bytes at offset at into an integer in the host's byte order, which reads the
// little-endian WAVE header fields as meant on a little-endian host; the caller keeps at + 4
// within the string.
uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Same as le32 for a two-byte field.
uint16_t le16(const std::string& bytes, size_t at) {
    uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

// Each test gets a fresh temporary folder that is also the program's working directory, holding a
// configuration and two songs.
class VeltronaProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With no instruments every sample is zero, which lets the tests compare output against
        // runs of silence bytes; FindsTheDefaultConfigurationFromAnyFolder removes this file to
        // make the program look elsewhere.
        dir.write("kelvran.cfg", "# no instruments: every song renders as silence\n");
        // 480 ticks after the first note at 120 quarter notes a minute: 22049 frames.
        MidiTrack one;
        one.noteOn(0, 0, 60, 100).noteOff(480, 0, 60).endOfTrack();
        MidiFileBuilder(0, 1, 480).track(one).write(dir.file("song.mid"));
        MidiTrack empty;
        // Note on and note off both at tick 0, so the song has no length and its output is only
        // the tail.
        empty.noteOn(0, 0, 60, 100).noteOff(0, 0, 60).endOfTrack();
        MidiFileBuilder(0, 1, 480).track(empty).write(dir.file("blip.mid"));
    }

    // The arguments are taken by value, so putting the binary in front as the program name leaves
    // the caller's vector alone; the run happens in the temporary folder with input fed to
    // standard input.
    ProgramRun veltrona(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), VELTRONA_BINARY);
        return run_program(arguments, dir.path(), input);
    }

    TempDir dir;
};

TEST_F(VeltronaProgramTest, WritesTheSongAndTwoSecondsAsAWaveFile) {
    ProgramRun run = veltrona({"-Ow", "-o", "out.wav", "song.mid"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string wave = dir.read("out.wav");
    // Four bytes a frame, two channels of 16 bits: (22049 + 88200) * 4 = 440996 data bytes after
    // the 44-byte header.
    uint32_t dataBytes = (22049 + TailFrames) * 4;
    ASSERT_EQ(wave.size(), 44 + dataBytes);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    // The RIFF size counts the whole file less its first 8 bytes, so 36 header bytes plus the
    // data; offsets 22, 24, 34 and 40 hold channels, rate, bits per sample and data size.
    EXPECT_EQ(le32(wave, 4), dataBytes + 36);
    EXPECT_EQ(le16(wave, 22), 2);
    EXPECT_EQ(le32(wave, 24), 44100u);
    EXPECT_EQ(le16(wave, 34), 16);
    EXPECT_EQ(le32(wave, 40), dataBytes);
    EXPECT_EQ(wave.substr(44), std::string(dataBytes, '\0'));
}

TEST_F(VeltronaProgramTest, RawFilesFollowTheFormatLetters) {
    // The format letters, the bytes each frame takes, and the byte that silence is made of in that
    // format.
    struct Case {
        const char* mode;
        size_t bytesPerFrame;
        char silence;
    };
    for (Case c : {Case{"-Or8uM", 1, '\x80'}, Case{"-Or8sM", 1, '\0'}, Case{"-Or1sS", 4, '\0'},
                   Case{"-Or1uSx", 4, '\0'}, Case{"-OrUM", 1, '\xFF'}}) {
        ProgramRun run = veltrona({c.mode, "-o", "out.raw", "blip.mid"});
        ASSERT_EQ(run.status, 0) << c.mode << run.err;
        std::string raw = dir.read("out.raw");
        ASSERT_EQ(raw.size(), TailFrames * c.bytesPerFrame) << c.mode;
        // Silence in this format is not one repeated byte, so only its first frame is compared.
        if (std::string(c.mode) == "-Or1uSx")  // unsigned 16-bit zero, high byte first
            EXPECT_EQ(raw.substr(0, 4), std::string("\x80\x00\x80\x00", 4));
        else
            EXPECT_EQ(raw, std::string(raw.size(), c.silence)) << c.mode;
    }
}

TEST_F(VeltronaProgramTest, ADashWritesTheAudioToStandardOutput) {
    ProgramRun run = veltrona({"-Ow", "-o", "-", "blip.mid"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.size(), 44u + TailFrames * 4);
    // Standard output cannot be rewound to fill in the sizes, so both size fields keep the
    // 0xFFFFFFFF placeholders, and the engine's notice goes to standard error.
    EXPECT_EQ(le32(run.out, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(run.out, 40), 0xFFFFFFFFu);
    EXPECT_NE(run.err.find("MIDI file: blip.mid"), std::string::npos);
}

// Standard output reached by another name than "-", or closed at the start: the file is
// complete (its header rewritten at the end) and none of the engine's lines land in it; they
// go to standard error instead, or nowhere when standard output is closed.
TEST_F(VeltronaProgramTest, AudioStaysCleanWhereverStandardOutputLeads) {
    // Rendered to a plain file, so its header carries the real sizes: 88200 * 4 = 352800 data
    // bytes.
    ProgramRun reference = veltrona({"-Ow", "-o", "reference.wav", "blip.mid"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string expected = dir.read("reference.wav");
    ASSERT_EQ(le32(expected, 40), uint32_t(TailFrames) * 4);

    // The binary's path is single-quoted so a path with spaces survives the shell.
    const std::string engine = std::string("'") + VELTRONA_BINARY + "' ";
    struct Case {
        const char* name;
        std::string command;
        const char* file;
        bool noticesOnStandardError;
    };
    const Case cases[] = {
        {"standard output closed", engine + "-Ow -o out.wav blip.mid >&-", "out.wav", false},
        {"/dev/stdout to a file", engine + "-Ow -o /dev/stdout blip.mid > out.wav", "out.wav", true},
        {"the file standard output goes to", engine + "-Ow -o out.wav blip.mid > out.wav",
         "out.wav", true},
        // A pipe cannot be rewound: the placeholders stay, and so do the sizes of the data.
        {"/dev/stdout to a pipe", engine + "-Or -o /dev/stdout blip.mid | cat > out.raw",
         "out.raw", true},
    };
    for (const Case& c : cases) {
        // Run through the shell so the redirections and the pipe apply; the working directory is
        // the temporary folder.
        ProgramRun run = run_program({"/bin/sh", "-c", c.command}, dir.path());
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        std::string written = dir.read(c.file);
        // Raw output has no header, so it must equal the reference's bytes after its 44-byte
        // header.
        if (std::string(c.file) == "out.raw")
            EXPECT_EQ(written, expected.substr(44)) << c.name;
        else
            EXPECT_EQ(written, expected) << c.name;
        // The notice must be on standard error exactly when the case expects it.
        EXPECT_EQ(run.err.find("MIDI file: blip.mid") != std::string::npos,
                  c.noticesOnStandardError)
            << c.name;
    }
}

TEST_F(VeltronaProgramTest, ASongCanComeFromStandardInput) {
    std::string song = read_file(dir.file("song.mid"));
    // "--" ends the options so "-" is taken as the song's name, standard input, which receives the
    // bytes of song.mid.
    ProgramRun run = veltrona({"-Or", "-o", "out.raw", "--", "-"}, song);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("out.raw").size(), size_t(22049 + TailFrames) * 4);
}

TEST_F(VeltronaProgramTest, SeveralSongsMakeOneFileAndUnreadableOnesAreSkipped) {
    // Starts like a WAVE file, so the reader refuses it.
    dir.write("broken.mid", "RIFF....WAVEfmt ");
    ProgramRun run =
        veltrona({"-Ow", "-o", "out.wav", "song.mid", "missing.mid", "broken.mid", "blip.mid"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The missing and broken songs add nothing, and each rendered song gets its own tail: (22049 +
    // 88200 + 88200) * 4 = 793796 bytes.
    EXPECT_EQ(le32(dir.read("out.wav"), 40), uint32_t(22049 + TailFrames + TailFrames) * 4);
    EXPECT_NE(run.err.find("missing.mid: No such file or directory"), std::string::npos);
    EXPECT_NE(run.err.find("broken.mid: Not a MIDI file!"), std::string::npos);
}

TEST_F(VeltronaProgramTest, AnOutputThatCannotBeWrittenEndsWithStatusFour) {
    // Every write to /dev/full fails with no space left; where it does not exist the test is
    // skipped.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ProgramRun run = veltrona({"-Ow", "-o", "/dev/full", "blip.mid"});
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("/dev/full: No space left on device"), std::string::npos);
}

TEST_F(VeltronaProgramTest, FindsTheDefaultConfigurationFromAnyFolder) {
    if (!std::filesystem::exists(KELVRAN_SOURCE_CONFIG_DIR "/kelvran.cfg"))
        GTEST_SKIP() << "the project ships no default configuration yet";
    // Without the working directory's configuration the program must find the project's default
    // one.
    std::filesystem::remove(dir.file("kelvran.cfg"));
    ProgramRun run = veltrona({"-Or", "-o", "/dev/null", "blip.mid"});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(VeltronaProgramTest, EveryTestSongRendersWithoutACrash) {
    std::vector<std::string> songs;
    // Renders every .mid file of the test data in one run into /dev/null and checks only the exit
    // status; skipped when the folder or its songs are absent.
    if (!std::filesystem::is_directory(TEST_DATA_DIR "/midi")) GTEST_SKIP() << "no test songs";
    for (const auto& entry : std::filesystem::directory_iterator(TEST_DATA_DIR "/midi"))
        if (entry.path().extension() == ".mid") songs.push_back(entry.path().string());
    if (songs.empty()) GTEST_SKIP() << "no test songs";
    std::vector<std::string> arguments = {"-Or", "-o", "/dev/null"};
    arguments.insert(arguments.end(), songs.begin(), songs.end());
    ProgramRun run = veltrona(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
