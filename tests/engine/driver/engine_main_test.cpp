// The engine entry called in-process, as the player window calls it: its help, its command
// line, its failure messages and statuses, and what it keeps or starts afresh from one call to the next.
#include "engine/driver/engine_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/control/console_interface.h"
#include "engine/control/control_interface.h"
#include "engine/config/synth_settings.h"
#include "engine/driver/option_table.h"
#include "tests/support/capture_interface.h"
#include "tests/support/engine_call.h"
#include "tests/support/recording_output.h"
#include "tests/support/temp_dir.h"

namespace {

using CallResult = EngineCall;

// Every test here works on this one run and its settings, so values left by one call are still
// there for the next call and for later tests.
EngineRun& run = test_run();
SynthSettings& settings = run.synth.settings;

// The help text below still reads 'veltrona' with no folder, even though argv[0] here carries the
// full path.
CallResult call(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/local/bin/veltrona");
    return call_engine_main(std::move(arguments));
}

// Splits captured output at newlines and drops them; the help test uses it to check each line's
// width.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Runs in a folder holding an empty kelvran.cfg, with messages captured.
class EngineMainTest : public ::testing::Test {
protected:
    // The fresh folder becomes the working directory, where the engine looks for kelvran.cfg (the
    // test without a configuration shows that message). The file written here maps nothing.
    void SetUp() override {
        dir.write("kelvran.cfg", "# nothing mapped\n");
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    TempDir dir;
    CaptureInterface capture;
};

TEST_F(EngineMainTest, HelpListsEveryOptionModeAndInterface) {
    CallResult r = call({"-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Veltrona version ", 0), 0u);
    EXPECT_NE(r.out.find("\nUsage: veltrona [OPTION]... SONG...\n"), std::string::npos);
    for (const EngineOption& option : engine_options()) {
        if (!option.help) continue;  // -a: kept for old command lines, not shown
        if (option.isHeading()) {
            EXPECT_NE(r.out.find(std::string("\n") + option.help + "\n"), std::string::npos);
            continue;
        }
        // Rebuilds the option's left column as help prints it: two spaces, then '-L' or two
        // blanks, then ', --N' after a letter or '  --N' without one. So a letter L with name N
        // gives '  -L, --N', and a name alone gives six spaces and '--N'.
        std::string column = "  ";
        column += option.letter ? std::string("-") + option.letter : "  ";
        if (option.name) column += std::string(option.letter ? ", --" : "  --") + option.name;
        EXPECT_NE(r.out.find("\n" + column), std::string::npos) << column;
    }
    // Each output mode, each interface, and the x and t modifiers appear on a line of their own
    // with fixed spacing.
    for (const char* line : {"  -Od     sound card\n", "  -Ow     RIFF WAVE file\n",
                             "  -Or     raw waveform data\n", "  -Of     FLAC file\n",
                             "  -Ov     Ogg Vorbis file\n",
                             "  -Oa     AIFF file\n", "  -Ou     AU file\n", "  -Oc     CAF file\n",
                             "  -OW     Wave64 file\n", "  -OR     RF64 file\n", "   `x'    byte-swapped output\n",
                             "  -id     dumb interface\n", "  -ic     console interface\n",
                             "   `t'    trace playing\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    // Every help line must stay under 80 characters, so the whole text fits in 80 columns.
    for (const std::string& line : lines(r.out)) EXPECT_LT(line.size(), 80u) << line;
}

TEST_F(EngineMainTest, HelpAndVersionWinOverErrors) {
    // A volume of 0, an unknown output mode and an unknown long option all come before --help.
    // Help still wins, with status 0 and nothing on standard error.
    CallResult help = call({"-A", "0", "-Oz", "--bogus", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage:"), std::string::npos);
    EXPECT_EQ(help.err, "");
    // -V wins over a rate that is not a number and over a song, and prints only the program name
    // and version.
    CallResult version = call({"-s", "abc", "x.mid", "-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("veltrona ") + KELVRAN_VERSION + "\n");
}

TEST_F(EngineMainTest, NoSongGivesTheUsageAndStatusOne) {
    // No arguments at all, options alone, and a lone double dash all leave no song to play.
    for (std::vector<std::string> arguments : {std::vector<std::string>{},
                                               std::vector<std::string>{"-F"},
                                               std::vector<std::string>{"--"}}) {
        CallResult r = call(arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "No song given: name one or more MIDI files.\n"
                         "Usage: veltrona [OPTION]... SONG...\n"
                         "Try 'veltrona --help' for the options.\n");
    }
    // No song was tried in any of the three calls.
    EXPECT_FALSE(capture.contains("Trying to open"));
}

// Each message names the option as it was written, the value, and what would be accepted;
// the call ends before anything is read or played.
TEST_F(EngineMainTest, OptionErrorsNameTheOptionTheValueAndWhatIsAccepted) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The limits are built from the constants, so the expected text follows them. The '–' is an en
    // dash, the same character the engine's messages use.
    const std::string rates =
        "(" + std::to_string(LowestRate) + "–" + std::to_string(HighestRate) + " Hz, or kHz)";
    const std::string voices = "(1–" + std::to_string(MaxVoices) + ")";
    const std::string tooManyVoices = std::to_string(MaxVoices + 1);
    const std::string tooHighRate = std::to_string(HighestRate + 1);
    // '-Fy' shows a bundle of letters: the bad letter is named along with the bundle it came in.
    // '--ver' is a prefix of two long names, so it is refused and both are listed.
    std::vector<Case> cases = {
        {{"-A", "801", "x.mid"}, "-A: '801' is not a volume (1–800 percent)"},
        {{"x.mid", "--volume=0"}, "--volume: '0' is not a volume (1–800 percent)"},
        {{"-C0", "x.mid"}, "-C: '0' is not a control ratio (1–255)"},
        {{"--voices", tooManyVoices, "x.mid"},
         "--voices: '" + tooManyVoices + "' is not a number of voices " + voices},
        {{"-p", "4x", "x.mid"}, "-p: '4x' is not a number of voices " + voices},
        {{"-I", "128", "x.mid"}, "-I: '128' is not a program (0–127)"},
        {{"--flac-level=9", "x.mid"}, "--flac-level: '9' is not a FLAC compression level (0–8)"},
        {{"-s", "abc", "x.mid"}, "-s: 'abc' is not a sampling rate " + rates},
        {{"--rate=0.09", "x.mid"}, "--rate: '0.09' is not a sampling rate " + rates},
        {{"-s", tooHighRate, "x.mid"}, "-s: '" + tooHighRate + "' is not a sampling rate " + rates},
        {{"-s", "44.1005", "x.mid"}, "-s: '44.1005' is not a sampling rate " + rates},
        {{"-s", "44.1.1", "x.mid"}, "-s: '44.1.1' is not a sampling rate " + rates},
        {{"-D", "17", "x.mid"},
         "-D: '17' is not a drum channel (1 to 16 adds it, -1 to -16 removes it, 0 removes all)"},
        {{"-Q", "-17", "x.mid"}, "-Q: '-17' is not a channel to leave out (1 to 16 adds it, "
                                 "-1 to -16 removes it, 0 removes all)"},
        {{"-y", "x.mid"}, "-y: unknown option"},
        {{"-Fy", "x.mid"}, "-y: unknown option (in '-Fy')"},
        {{"--bogus", "x.mid"}, "--bogus: unknown option"},
        {{"--ver", "x.mid"}, "--ver: ambiguous option (--verbose, --version)"},
        {{"--quiet=2", "x.mid"}, "--quiet: takes no value ('2' given)"},
        {{"-Oz", "x.mid"}, "-O: 'z' is not an output mode (d sound card, w RIFF WAVE file, "
                           "r raw waveform data, f FLAC file, v Ogg Vorbis file, a AIFF file, "
                           "u AU file, c CAF file, W Wave64 file, R RF64 file)"},
        {{"-Owq", "x.mid"}, "-O: 'q' in 'wq' is not a format letter (8, 1, U, l, M, S, s, u or x)"},
        {{"-iq", "x.mid"}, "-i: 'q' is not an interface (d dumb interface, c console interface; "
                           "then v (more verbose), q (quieter) or t (trace))"},
        {{"-idz", "x.mid"}, "-i: 'z' in 'dz' is not an interface letter (v (more verbose), "
                            "q (quieter) or t (trace))"},
        {{"x.mid", "-s"}, "-s: missing value: a sampling rate " + rates},
        {{"x.mid", "--config"}, "--config: missing value: a configuration file"},
    };
    // Each error gives status 1, nothing on standard output, and the message on standard error
    // followed by the same hint line.
    for (const Case& c : cases) {
        CallResult r = call(c.arguments);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.message + "\nTry 'veltrona --help' for the options.\n");
        EXPECT_EQ(r.out, "");
    }
    // In none of the cases did a song reach the point of being named as a MIDI file.
    EXPECT_FALSE(capture.contains("MIDI file"));
}

TEST_F(EngineMainTest, OptionsStandAnywhereAmongTheSongsUntilADoubleDash) {
    RecordingOutput output;
    // Options after and between songs still apply, and '22.05' means 22050 Hz. After '--', '-F'
    // and '--help' are song names, so fast panning stays off and no help is printed.
    CallResult r = call({"first.mid", "-A", "120", "--rate=22.05", "second.mid", "--voices",
                         "32", "--", "-F", "--help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(settings.amplification, 120);
    EXPECT_EQ(settings.voices, 32);
    EXPECT_FALSE(settings.fast_panning);
    EXPECT_EQ(output.rate, 22050);
    std::vector<std::string> played;
    for (const auto& m : capture.messages)
        if (m.text.rfind("MIDI file: ", 0) == 0) played.push_back(m.text.substr(11));
    EXPECT_EQ(played, (std::vector<std::string>{"first.mid", "second.mid", "-F", "--help"}));
}

// The player window appends names to the vector while a list plays, raising play_count; one
// appended before the engine counts its own files must not be lost.
TEST_F(EngineMainTest, KeepsFilesAppendedBeforeTheListStarts) {
    RecordingOutput output;
    std::vector<std::string> arguments = {"kelvran", "first.mid", "appended.mid"};
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    run.playCount = 2;  // the player counted the appended file already
    // argc is 2, so 'appended.mid' lies past it. It is played only because playCount already
    // counts it.
    EXPECT_EQ(engine_main(run, 2, argv.data()), 0);
    EXPECT_TRUE(capture.has("MIDI file: first.mid"));
    EXPECT_TRUE(capture.has("MIDI file: appended.mid"));
    EXPECT_EQ(run.playCount, 0);  // no list runs any more
}

TEST_F(EngineMainTest, AFailedCheckKeepsTheOldValue) {
    RecordingOutput output;
    call({"-A", "120", "missing.mid"});
    EXPECT_EQ(settings.amplification, 120);
    // 900 is outside 1–800, so this call fails and the 120 from the previous call stays.
    call({"-A", "900", "missing.mid"});
    EXPECT_EQ(settings.amplification, 120);
}

TEST_F(EngineMainTest, AnOptionErrorLeavesEverySettingAsItWas) {
    RecordingOutput output;
    // '-Fz' is refused after -F, -f and -A 150 were read, and none of those three reaches the
    // settings.
    CallResult r = call({"-F", "-f", "-A", "150", "x.mid", "-Fz"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(settings.fast_panning);
    EXPECT_TRUE(settings.fast_decay);
    EXPECT_EQ(settings.amplification, 70);
}

TEST_F(EngineMainTest, ADashIsAFileNameReadFromStandardInputWithOrWithoutDoubleDash) {
    std::string empty = dir.write("empty", "");
    for (std::vector<std::string> arguments : {std::vector<std::string>{"--", "-"},
                                               std::vector<std::string>{"-F", "-"}}) {
        RecordingOutput output;
        // Each pass reopens stdin on the empty file, because the previous pass may have read it to
        // its end.
        ASSERT_NE(freopen(empty.c_str(), "rb", stdin), nullptr);
        CallResult r = call(arguments);
        // An empty standard input standing for the song still ends the call with status 0.
        EXPECT_EQ(r.status, 0) << arguments[0];
        EXPECT_TRUE(capture.has("MIDI file: -")) << arguments[0];
    }
}

TEST_F(EngineMainTest, RatesAreInHertzOrKilohertz) {
    RecordingOutput output;
    // Plain numbers below 100 are kilohertz, so '44' is 44000, '99' is 99000 and '0.1' is 100.
    // '100' and above are hertz. The suffixes 'k', 'kHz' and 'Hz' name the unit.
    for (auto [text, rate] :
         {std::pair{"44", 44000}, {"100", 100}, {"22050", 22050}, {"44.1", 44100},
          {"22.05", 22050}, {"11.025", 11025}, {"44.1k", 44100}, {"8kHz", 8000},
          {"32000Hz", 32000}, {"22050.0", 22050}, {"0.1", 100},
          {"99", 99000}, {"192000", 192000}}) {
        EXPECT_EQ(call({"-s", text, "missing.mid"}).status, 0);
        EXPECT_EQ(output.rate, rate) << text;
    }
    call({"missing.mid"});  // the rate starts afresh at every call
    EXPECT_EQ(output.rate, 44100);
}

TEST_F(EngineMainTest, ChannelMasksFollowTheirRule) {
    RecordingOutput output;
    // -D 0 clears every drum channel, then -D 3 adds channel 3 as bit 2, giving 0x4.
    call({"-D", "0", "-D", "3", "missing.mid"});
    EXPECT_EQ(settings.drum_channels, 0x4u);
    // Channel 10 is bit 9 (0x200), and -D -3 has taken channel 3's bit away. -Q 16 sets bit 15,
    // which is 0x8000.
    call({"-D", "10", "-D", "-3", "-Q", "16", "missing.mid"});
    EXPECT_EQ(settings.drum_channels, 0x200u);
    EXPECT_EQ(settings.quiet_channels, 0x8000u);
}

TEST_F(EngineMainTest, SettingsCarryOverFromCallToCall) {
    RecordingOutput output;
    call({"-f", "missing.mid"});
    EXPECT_FALSE(settings.fast_decay);
    EXPECT_EQ(settings.control_ratio, 22);  // derived once from 44100 Hz
    call({"-f", "-s", "8000", "missing.mid"});
    EXPECT_TRUE(settings.fast_decay);
    EXPECT_EQ(settings.control_ratio, 22);  // not derived again

    // Giving x in two calls in a row still leaves the byte-swap bit as it was before the first
    // call, and the WAVE mode stays selected.
    int32_t before = run.waveFileMode.encoding;
    call({"-Owx", "-o", dir.file("a.wav"), "missing.mid"});
    call({"-Owx", "-o", dir.file("a.wav"), "missing.mid"});
    EXPECT_EQ(run.waveFileMode.encoding & EncodingByteSwap, before & EncodingByteSwap);
    EXPECT_EQ(run.currentOutputMode, &run.waveFileMode);
}

TEST_F(EngineMainTest, TheControlRatioFollowsTheRateWithinItsLimits) {
    RecordingOutput output;
    for (auto [rate, ratio] : {std::pair{"8000", 4}, {"1000", 1}}) {
        // Only a ratio of zero is derived from the rate again. 8000 Hz gives 4, and 1000 Hz gives
        // 1, the lowest ratio -C accepts.
        settings.control_ratio = 0;
        call({"-s", rate, "missing.mid"});
        EXPECT_EQ(settings.control_ratio, ratio) << rate;
    }
}

TEST_F(EngineMainTest, FormatLettersChangeTheSelectedMode) {
    // 'r' selects raw output. After the letters 1, l, S and u, the mask keeps 16-bit and has
    // μ-law, mono and signed cleared.
    call({"-Or1lSu", "-o", dir.file("a.raw"), "missing.mid"});
    EXPECT_EQ(run.currentOutputMode, &run.rawFileMode);
    EXPECT_EQ(
        run.rawFileMode.encoding & (Encoding16Bit | EncodingULaw | EncodingMono | EncodingSigned),
        Encoding16Bit);
}

TEST_F(EngineMainTest, InterfaceLettersChangeVerbosityAndTrace) {
    // 'c' selects the console interface, each 'v' adds one to its verbosity, and 't' turns tracing
    // on; the result of 3 means the verbosity starts from 1.
    call({"-icvvt", "-o", dir.file("a.raw"), "-Or", "missing.mid"});
    EXPECT_EQ(run.currentInterface, &run.consoleInterface);
    EXPECT_EQ(run.consoleInterface.verbosity, 3);
    EXPECT_EQ(run.consoleInterface.traceFlag, 1);
}

// Uses the same fresh folder, but no kelvran.cfg is written, so the lookup finds nothing.
class EngineMainWithoutConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(chdir(dir.path().c_str()), 0); }
    TempDir dir;
    CaptureInterface capture;
};

TEST_F(EngineMainWithoutConfigurationTest, AMissingConfigurationFailsTheCallNamingWhereItLooked) {
    RecordingOutput output;
    // The call fails with status 1, and the message names the file it looked for and how to give
    // one.
    CallResult r = call({"x.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "No configuration found (looked for kelvran.cfg): name one with -c FILE\n");
}

// -c names the configuration instead of the places; a bad line is told with its file, line
// and word, and nothing else.
TEST_F(EngineMainWithoutConfigurationTest, TheNamedConfigurationsAreReadInstead) {
    RecordingOutput output;
    // While -c names files, the broken kelvran.cfg in the folder is not read. Both named files
    // load, and slot 5 of bank 0 comes from the later one. A named file that does not exist fails
    // with status 1.
    dir.write("kelvran.cfg", "bogus line\n");
    std::string extra = dir.write("extra.cfg", "\n");
    std::string more = dir.write("more.cfg", "bank 0\n5 five.pat\n");
    EXPECT_EQ(call({"-c", extra, "missing.mid", "--config", more}).status, 0);
    ASSERT_NE(run.synth.configuration.toneBanks[0], nullptr);
    EXPECT_STREQ(run.synth.configuration.toneBanks[0]->slots[5].patchName, "five.pat");
    EXPECT_EQ(call({"-c", dir.file("none.cfg"), "missing.mid"}).status, 1);

    // Without -c, the folder's own kelvran.cfg is read. Its first word is rejected, and the
    // message gives the file, the line and the word.
    CallResult bad = call({"missing.mid"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "kelvran.cfg: line 1: 'bogus': syntax error: neither a keyword (dir, "
                       "source, default, bank, drumset) nor a program number\n");
}

TEST_F(EngineMainTest, AnOutputThatCannotOpenEndsWithStatusTwo) {
    // The output folder does not exist, so the WAVE file cannot open. The call gives status 2, and
    // the only call the interface sees is close.
    CallResult r = call({"-Ow", "-o", dir.file("no/such/folder/a.wav"), "x.mid"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Couldn't open RIFF WAVE file\n"), std::string::npos);
    EXPECT_EQ(capture.displayCalls, std::vector<std::string>{"close"});
}

TEST_F(EngineMainTest, AnInterfaceThatCannotOpenEndsWithStatusThree) {
    RecordingOutput output;
    // Now the capture interface's open returns -1. The call gives status 3, and the only call the
    // recording output sees is close.
    capture.openResult = [] { return -1; };
    CallResult r = call({"x.mid"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Couldn't open capture interface\n"), std::string::npos);
    EXPECT_EQ(output.calls, std::vector<std::string>{"close"});
}

}  // namespace
