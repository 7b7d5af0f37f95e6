// The veltrona program run as a user runs it: file formats and sizes, standard output, play
// lists with unreadable files, and its exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/cli/veltrona_fixture.h"
#include "tests/support/sound_file_reader.h"

namespace {

TEST_F(VeltronaProgramTest, WritesTheSongAndTwoSecondsAsAWaveFile) {
    ProgramRun run = veltrona({"-Ow", "-o", "out.wav", "song.mid"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string wave = dir.read("out.wav");
    uint32_t dataBytes = (22049 + TailFrames) * 4;
    ASSERT_EQ(wave.size(), 44 + dataBytes);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wave, 4), dataBytes + 36);
    EXPECT_EQ(le16(wave, 22), 2);
    EXPECT_EQ(le32(wave, 24), 44100u);
    EXPECT_EQ(le16(wave, 34), 16);
    EXPECT_EQ(le32(wave, 40), dataBytes);
    EXPECT_EQ(wave.substr(44), std::string(dataBytes, '\0'));
}

// Options stand anywhere among the songs, in their short or long form, up to a "--"; a rate
// in kHz keeps its decimals.
TEST_F(VeltronaProgramTest, CommandLinesAsUsersWriteThem) {
    struct Case {
        std::vector<std::string> arguments;
        const char* file;
        uint32_t rate;
        uint16_t channels;
    };
    const Case cases[] = {
        {{"song.mid", "-o", "a.wav"}, "a.wav", 44100, 2},
        {{"song.mid", "--output=b.wav", "--rate", "22.05"}, "b.wav", 22050, 2},
        {{"-s", "44.1", "song.mid", "--output", "c.wav", "-OwM"}, "c.wav", 44100, 1},
        {{"--output-mode=wM", "-s11.025", "-oe.wav", "song.mid"}, "e.wav", 11025, 1},
        {{"--rate=8kHz", "--quiet", "-o", "f.wav", "--", "song.mid"}, "f.wav", 8000, 2},
    };
    for (const Case& c : cases) {
        ProgramRun run = veltrona(c.arguments);
        ASSERT_EQ(run.status, 0) << c.file << run.err;
        EXPECT_EQ(run.out, "") << c.file;
        std::string wave = dir.read(c.file);
        ASSERT_GE(wave.size(), 44u) << c.file;
        EXPECT_EQ(le16(wave, 22), c.channels) << c.file;
        EXPECT_EQ(le32(wave, 24), c.rate) << c.file;
    }
    // After "--", "-o" is a song like any other name.
    ProgramRun run = veltrona({"-o", "g.wav", "--", "-o", "song.mid"});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("-o: No such file or directory"), std::string::npos) << run.err;
    EXPECT_EQ(dir.read("g.wav").size(), 44 + size_t(22049 + TailFrames) * 4);
}

// However quiet the interface is made, an error still shows; the engine's notices show only at
// the verbose levels.
TEST_F(VeltronaProgramTest, QuietLevelsNeverHideAnError) {
    for (std::vector<std::string> quiet : {std::vector<std::string>{"-icqq"},
                                           std::vector<std::string>{"-q", "-q", "-q"},
                                           std::vector<std::string>{"--quiet"}}) {
        std::vector<std::string> arguments = quiet;
        arguments.insert(arguments.end(), {"-o", "out.wav", "missing.mid"});
        ProgramRun run = veltrona(arguments);
        EXPECT_EQ(run.status, 3) << quiet[0];
        EXPECT_EQ(run.err, "missing.mid: No such file or directory\n") << quiet[0];
    }
    ProgramRun plain = veltrona({"-o", "out.wav", "song.mid"});
    EXPECT_EQ(plain.err.find("MIDI file:"), std::string::npos) << plain.err;
}

TEST_F(VeltronaProgramTest, RawFilesFollowTheFormatLetters) {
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
        if (std::string(c.mode) == "-Or1uSx")  // unsigned 16-bit zero, high byte first
            EXPECT_EQ(raw.substr(0, 4), std::string("\x80\x00\x80\x00", 4));
        else
            EXPECT_EQ(raw, std::string(raw.size(), c.silence)) << c.mode;
    }
}

// A song whose channel sends to the reverberation: --no-effects and --reverb=N (anywhere
// among the options) play it as -E and -R N do, and each changes what it sounds like. After
// "--" they are names of songs.
TEST_F(VeltronaProgramTest, TheEffectsOptionsHaveLongForms) {
    writeTonePatch();
    MidiTrack sent;
    sent.controller(0, 0, 91, 127).noteOn(0, 0, 60, 100).noteOff(480, 0, 60).endOfTrack();
    MidiFileBuilder(0, 1, 480).track(sent).write(dir.file("sent.mid"));
    auto render = [&](std::vector<std::string> options) {
        options.insert(options.begin(), {"-Or1sS", "-o", "out.raw"});
        options.push_back("sent.mid");
        ProgramRun run = veltrona(options);
        EXPECT_EQ(run.status, 0) << run.err;
        return dir.read("out.raw");
    };
    std::string wet = render({}), dry = render({"-E"}), louder = render({"-R", "250"});
    EXPECT_NE(wet, dry);
    EXPECT_NE(wet, louder);
    EXPECT_EQ(render({"--no-effects"}), dry);
    EXPECT_EQ(render({"--reverb=250"}), louder);
    EXPECT_EQ(render({"--reverb", "250"}), louder);
    ProgramRun run = veltrona({"-Or1sS", "-o", "out.raw", "--", "--no-effects"});
    EXPECT_EQ(run.status, 3) << run.err;
}

TEST_F(VeltronaProgramTest, ADashWritesTheAudioToStandardOutput) {
    ProgramRun run = veltrona({"-Ow", "-o", "-", "blip.mid"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.size(), 44u + TailFrames * 4);
    EXPECT_EQ(le32(run.out, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(run.out, 40), 0xFFFFFFFFu);
}

// Standard output reached by another name than "-", or closed at the start: the file is
// complete (its header rewritten at the end) and none of the engine's lines land in it, even
// at the verbose levels; they go to standard error.
TEST_F(VeltronaProgramTest, AudioStaysCleanWhereverStandardOutputLeads) {
    ProgramRun reference = veltrona({"-Ow", "-o", "reference.wav", "blip.mid"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string expected = dir.read("reference.wav");
    ASSERT_EQ(le32(expected, 40), uint32_t(TailFrames) * 4);

    const std::string engine = std::string("'") + VELTRONA_BINARY + "' ";
    struct Case {
        const char* name;
        std::string command;
        const char* file;
    };
    const Case cases[] = {
        {"standard output closed", engine + "-vv -Ow -o out.wav blip.mid >&-", "out.wav"},
        {"/dev/stdout to a file", engine + "-vv -Ow -o /dev/stdout blip.mid > out.wav", "out.wav"},
        {"the file standard output goes to", engine + "-vv -Ow -o out.wav blip.mid > out.wav",
         "out.wav"},
        // A pipe cannot be rewound: the placeholders stay, and so do the sizes of the data.
        {"/dev/stdout to a pipe", engine + "-vv -Or -o /dev/stdout blip.mid | cat > out.raw",
         "out.raw"},
    };
    for (const Case& c : cases) {
        ProgramRun run = run_program({"/bin/sh", "-c", c.command}, dir.path());
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        std::string written = dir.read(c.file);
        if (std::string(c.file) == "out.raw")
            EXPECT_EQ(written, expected.substr(44)) << c.name;
        else
            EXPECT_EQ(written, expected) << c.name;
        EXPECT_NE(run.err.find("MIDI file: blip.mid"), std::string::npos) << c.name;
    }
}

TEST_F(VeltronaProgramTest, ASongFromStandardInputSoundsAsTheFile) {
    writeTonePatch();
    ProgramRun fromFile = veltrona({"-Or", "-o", "file.raw", "song.mid"});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    std::string expected = dir.read("file.raw");
    ASSERT_EQ(expected.size(), size_t(22049 + TailFrames) * 4);
    ASSERT_NE(expected, std::string(expected.size(), '\0'));  // the song is not silence
    std::string song = read_file(dir.file("song.mid"));
    for (std::vector<std::string> dash : {std::vector<std::string>{"-"},
                                          std::vector<std::string>{"--", "-"}}) {
        std::vector<std::string> arguments = {"-Or", "-o", "stdin.raw"};
        arguments.insert(arguments.end(), dash.begin(), dash.end());
        ProgramRun run = veltrona(arguments, song);
        ASSERT_EQ(run.status, 0) << dash[0] << run.err;
        EXPECT_TRUE(dir.read("stdin.raw") == expected) << dash[0];
    }
}

TEST_F(VeltronaProgramTest, SongsThatCannotBePlayedArePassedOverAndGiveStatusThree) {
    dir.write("broken.mid", "RIFF....WAVEfmt ");
    std::filesystem::create_directory(dir.file("folder.mid"));
    ProgramRun run = veltrona({"-Ow", "-o", "out.wav", "song.mid", "missing.mid", "broken.mid",
                               "folder.mid", "blip.mid"});
    EXPECT_EQ(run.status, 3) << run.err;
    std::string wave = dir.read("out.wav");
    uint32_t dataBytes = uint32_t(22049 + TailFrames + TailFrames) * 4;
    EXPECT_EQ(wave.size(), 44 + dataBytes);
    EXPECT_EQ(le32(wave, 40), dataBytes);
    EXPECT_NE(run.err.find("missing.mid: No such file or directory"), std::string::npos);
    EXPECT_NE(run.err.find("broken.mid: Not a MIDI file!"), std::string::npos);

    // A failed write says more than a missing song: it keeps its own status.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(veltrona({"-Ow", "-o", "/dev/full", "missing.mid", "blip.mid"}).status, 4);
    }
}

TEST_F(VeltronaProgramTest, AnOutputThatCannotBeWrittenEndsWithStatusFour) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::string suppressions =
        (std::filesystem::path(__FILE__).parent_path() / "lsan-suppressions.txt").string();
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    for (const char* mode : {"-Ow", "-Of", "-Ov"}) {
        ProgramRun run = veltrona({mode, "-o", "/dev/full", "blip.mid"});
        EXPECT_EQ(run.status, 4) << mode;
        EXPECT_NE(run.err.find("/dev/full: No space left on device"), std::string::npos) << mode;
    }
}

TEST_F(VeltronaProgramTest, EveryTestSongRendersWithoutACrash) {
    std::vector<std::string> songs;
    if (!std::filesystem::is_directory(TEST_DATA_DIR "/midi")) GTEST_SKIP() << "no test songs";
    for (const auto& entry : std::filesystem::directory_iterator(TEST_DATA_DIR "/midi"))
        if (entry.path().extension() == ".mid") songs.push_back(entry.path().string());
    if (songs.empty()) GTEST_SKIP() << "no test songs";
    std::vector<std::string> arguments = {"-Or", "-o", "/dev/null"};
    arguments.insert(arguments.end(), songs.begin(), songs.end());
    ProgramRun run = veltrona(arguments);
    // Some of the test songs are broken on purpose: they are passed over with status 3.
    EXPECT_TRUE(run.status == 0 || run.status == 3) << run.status << run.err;
}

TEST_F(VeltronaProgramTest, AnOutputNameWithoutAModeChoosesTheModeByItsEnding) {
    struct Case {
        const char* name;
        std::string start;  // what the output begins with
    };
    size_t rawBytes = size_t(22049 + TailFrames) * 4;
    for (Case c : {Case{"x.wav", "RIFF"}, Case{"x.flac", "fLaC"}, Case{"x.ogg", "OggS"},
                   Case{"x.oga", "OggS"}, Case{"X.WAV", "RIFF"}, Case{"x.raw", ""},
                   Case{"x.aiff", "FORM"}, Case{"x.AIF", "FORM"}, Case{"x.au", ".snd"},
                   Case{"x.caf", "caff"}, Case{"x.w64", "riff"}, Case{"x.rf64", "RF64"},
                   Case{"-", ""}}) {
        ProgramRun run = veltrona({"-o", c.name, "song.mid"});
        ASSERT_EQ(run.status, 0) << c.name << run.err;
        std::string output = std::string(c.name) == "-" ? run.out : dir.read(c.name);
        if (c.start.empty())
            EXPECT_EQ(output.size(), rawBytes) << c.name;
        else
            EXPECT_EQ(output.substr(0, 4), c.start) << c.name;
    }
    // An explicit mode wins over the name, wherever it stands.
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"-Or", "-o", "y.wav", "song.mid"},
          std::vector<std::string>{"-o", "y.wav", "-Or", "song.mid"}}) {
        ASSERT_EQ(veltrona(arguments).status, 0);
        EXPECT_EQ(dir.read("y.wav").size(), rawBytes) << arguments[0];
    }
}

TEST_F(VeltronaProgramTest, FlacHoldsExactlyTheRawSamples) {
    writeTonePatch();
    struct Case {
        const char* flacMode;
        const char* rawMode;
        int channels;
        const char* output;  // "-": standard output, which is never rewound
    };
    for (Case c : {Case{"-Of", "-Or1sS", 2, "out.flac"}, Case{"-Of8M", "-Or8sM", 1, "out.flac"},
                   Case{"-Of", "-Or1sS", 2, "-"}}) {
        ProgramRun raw = veltrona({c.rawMode, "-o", "out.raw", "song.mid"});
        ProgramRun flac = veltrona({c.flacMode, "-o", c.output, "song.mid"});
        ASSERT_EQ(raw.status, 0) << raw.err;
        ASSERT_EQ(flac.status, 0) << flac.err;
        if (std::string(c.output) == "-") dir.write("out.flac", flac.out);
        SoundFile decoded = read_sound_file(dir.file("out.flac"));
        ASSERT_TRUE(decoded.opened) << c.flacMode << c.output;
        EXPECT_EQ(decoded.info.channels, c.channels);
        EXPECT_EQ(decoded.info.samplerate, 44100);

        // The raw samples as libsndfile gives them: 16-bit, 8-bit ones in the top byte.
        std::string bytes = dir.read("out.raw");
        std::vector<int16_t> expected;
        if (c.channels == 2) {
            expected.resize(bytes.size() / 2);
            std::memcpy(expected.data(), bytes.data(), bytes.size());
        } else {
            for (char byte : bytes) expected.push_back(int16_t(int8_t(byte) * 256));
        }
        EXPECT_EQ(expected.size(), size_t(22049 + TailFrames) * size_t(c.channels));
        EXPECT_TRUE(decoded.samples == expected) << c.flacMode << " " << c.output;
    }
}

// The level reaches the encoder: the same samples, fewer bytes at 8 than at 0.
TEST_F(VeltronaProgramTest, TheFlacLevelTradesSpeedForSize) {
    writeTonePatch();
    ASSERT_EQ(veltrona({"-Or", "-o", "out.raw", "song.mid"}).status, 0);
    std::string raw = dir.read("out.raw");
    for (const char* level : {"0", "8"}) {
        ProgramRun run = veltrona({"--flac-level", level, "-o", std::string(level) + ".flac",
                                   "song.mid"});
        ASSERT_EQ(run.status, 0) << run.err;
        SoundFile decoded = read_sound_file(dir.file(std::string(level) + ".flac"));
        ASSERT_EQ(decoded.samples.size() * 2, raw.size()) << level;
        EXPECT_EQ(std::memcmp(decoded.samples.data(), raw.data(), raw.size()), 0) << level;
    }
    EXPECT_LT(dir.read("8.flac").size(), dir.read("0.flac").size());
}

// SDL2 and libsndfile, with the many libraries they bring, are loaded only by the runs that
// use them: never for WAVE, raw or standard output.
TEST_F(VeltronaProgramTest, OnlyTheSoundCardAndEncodedFilesLoadTheirLibraries) {
    writeTonePatch();
    struct Case {
        std::vector<std::string> arguments;
        bool sdl, sndfile;
    };
    const Case cases[] = {
        {{"-o", "out.wav", "song.mid"}, false, false},
        {{"-o", "out.raw", "song.mid"}, false, false},
        {{"-Ow", "-o", "-", "song.mid"}, false, false},
        {{"--help"}, false, false},
        {{"-o", "out.flac", "song.mid"}, false, true},
        {{"-o", "out.aiff", "song.mid"}, false, true},
        // The sound card (the tests' dummy driver); SDL2's sound server libraries may bring
        // libsndfile with them.
        {{"blip.mid"}, true, false},
    };
    setenv("LD_DEBUG", "libs", 1);
    for (const Case& c : cases) {
        ProgramRun run = veltrona(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments[0];
        EXPECT_EQ(run.err.find("libSDL2") != std::string::npos, c.sdl) << c.arguments[0];
        if (!c.sdl)
            EXPECT_EQ(run.err.find("libsndfile") != std::string::npos, c.sndfile)
                << c.arguments[0];
    }
    unsetenv("LD_DEBUG");
}

TEST_F(VeltronaProgramTest, OggVorbisHasTheLengthOfTheSongs) {
    writeTonePatch();
    ProgramRun run = veltrona({"-OvM", "-o", "out.ogg", "song.mid", "blip.mid"});
    ASSERT_EQ(run.status, 0) << run.err;
    SoundFile decoded = read_sound_file(dir.file("out.ogg"));
    ASSERT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.info.channels, 1);
    EXPECT_EQ(decoded.info.frames, 22049 + TailFrames + TailFrames);
    EXPECT_EQ(decoded.samples.size(), size_t(22049 + TailFrames + TailFrames));
}

// Standard output carries the audio or nothing: the engine's lines, at every level, and its
// errors go to standard error; only --help and --version answer on standard output.
TEST_F(VeltronaProgramTest, StandardOutputCarriesAudioOrNothing) {
    writeTonePatch();
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"-o", "out.raw", "song.mid"},
          std::vector<std::string>{"-icvvv", "-o", "out.raw", "song.mid"},
          std::vector<std::string>{"-o", "out.raw", "missing.mid"},
          std::vector<std::string>{"-o", "out.raw"}, std::vector<std::string>{"--bogus"}}) {
        ProgramRun run = veltrona(arguments);
        EXPECT_EQ(run.out, "") << arguments[0] << " " << arguments.back();
    }
    ProgramRun verbose = veltrona({"-v", "-v", "-o", "out.raw", "song.mid"});
    for (const char* line : {"\nMIDI file: song.mid\n", "\nLoading instrument "})
        EXPECT_NE(("\n" + verbose.err).find(line), std::string::npos) << line << verbose.err;

    ProgramRun version = veltrona({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("veltrona ") + KELVRAN_VERSION + "\n");
    ProgramRun help = veltrona({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.back(), '\n');
    EXPECT_NE(help.out.find("  -Of     FLAC file\n  -Ov     Ogg Vorbis file\n"), std::string::npos);
}

TEST_F(VeltronaProgramTest, ASoundCardThatCannotBeOpenedGivesTheAudioSystemsReason) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ProgramRun run = veltrona({"blip.mid"});
    EXPECT_EQ(run.status, 2);
    std::string expected = "Couldn't open sound card\nAudio system: ";
    size_t at = run.err.find(expected);
    ASSERT_NE(at, std::string::npos) << run.err;
    std::string reason = run.err.substr(at + expected.size());
    EXPECT_NE(reason.find("no-such-driver"), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), reason.size() - 1) << reason;  // one line, the last
}

// Runs veltrona with standard error on a terminal `columns` wide (standard output goes
// nowhere) and returns all the terminal showed.
std::string runOnTerminal(const std::string& directory, const std::vector<std::string>& arguments,
                          unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child == 0) {
        int nowhere = open("/dev/null", O_WRONLY);
        if (nowhere < 0 || dup2(nowhere, 1) < 0 || chdir(directory.c_str()) != 0) _exit(127);
        std::vector<char*> argv = {const_cast<char*>(VELTRONA_BINARY)};
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string shown;
    if (child < 0) return shown;
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            shown.append(buffer, size_t(got));
        else if (errno != EINTR)
            break;  // the terminal closed with the program's end
    }
    close(terminal);
    waitpid(child, nullptr, 0);
    return shown;
}

// What a terminal shows as lines: the text between carriage returns and line ends, without
// the erase-line sequences.
std::vector<std::string> terminalLines(const std::string& shown) {
    std::vector<std::string> lines(1);
    for (char c : shown) {
        if (c == '\r' || c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    for (std::string& line : lines)
        for (size_t at; (at = line.find("\033[K")) != std::string::npos;) line.erase(at, 3);
    return lines;
}

// The times "m:ss / m:ss" that end a progress line, in seconds; false for any other line.
bool progressTimes(const std::string& line, int* current, int* total) {
    size_t slash = line.rfind(" / ");
    if (slash == std::string::npos || slash == 0) return false;
    size_t start = line.rfind(' ', slash - 1);
    start = start == std::string::npos ? 0 : start + 1;
    int minutes, seconds, totalMinutes, totalSeconds;
    char after;
    if (std::sscanf(line.c_str() + start, "%d:%d / %d:%d%c", &minutes, &seconds, &totalMinutes,
                    &totalSeconds, &after) != 4)
        return false;
    *current = minutes * 60 + seconds;
    *total = totalMinutes * 60 + totalSeconds;
    return true;
}

TEST_F(VeltronaProgramTest, TheProgressLineFitsTheTerminalAndStaysWithinItsTotal) {
    // Six seconds and a tenth of song and two of tail, under a name longer than any line.
    std::string name = "a song whose name is far too long for one line of any terminal, "
                       "even a wide one.mid";
    MidiTrack track;
    track.noteOn(0, 0, 60, 100).noteOff(6 * 960 + 96, 0, 60).endOfTrack();
    MidiFileBuilder(0, 1, 480).track(track).write(dir.file(name));
    for (unsigned short columns : {80, 40}) {
        std::string shown = runOnTerminal(dir.path(), {"-Or", "-o", "/dev/null", name}, columns);
        int progressLines = 0;
        for (const std::string& line : terminalLines(shown)) {
            int current, total;
            if (!progressTimes(line, &current, &total)) continue;  // a message of the engine
            ++progressLines;
            EXPECT_LT(line.size(), columns) << line;
            EXPECT_NE(line.find("..."), std::string::npos) << line;  // the name gave way
            EXPECT_EQ(total, 8) << line;
            EXPECT_LE(current, total) << line;
        }
        EXPECT_GE(progressLines, 5) << columns << " columns:\n" << shown;
    }
}

}  // namespace
