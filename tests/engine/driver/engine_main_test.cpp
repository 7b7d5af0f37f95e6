// The engine entry called in-process, as the player window calls it: its help and banner, its
// failure messages and statuses, and what it keeps or starts afresh from one call to the next.
#include "engine/driver/engine_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/control/console_interface.h"
#include "engine/control/control_interface.h"
#include "tests/support/capture_interface.h"
#include "tests/support/engine_call.h"
#include "tests/support/recording_output.h"
#include "tests/support/temp_dir.h"

namespace {

using CallResult = EngineCall;

EngineRun& run = test_run();
SynthSettings& settings = run.synth.settings;

CallResult call(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/local/bin/veltrona");
    return call_engine_main(std::move(arguments));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Runs in a folder holding an empty kelvran.cfg, with messages captured.
class EngineMainTest : public ::testing::Test {
protected:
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
    std::vector<std::string> expected = {
        "",
        "Usage:",
        "  veltrona [options] filename [...]",
        "",
        "  Use \"-\" as filename to read a MIDI file from stdin",
        "",
        "Options:",
        "  -o file Output to another file (Use \"-\" for stdout)",
        "  -O mode Select output mode and format (see below for list)",
        "  -s f    Set sampling frequency to f (Hz or kHz)",
        "  -f      Disable fast decay mode",
        "  -p n    Allow n-voice polyphony",
        "  -A n    Amplify volume by n percent (a limiter keeps it from clipping)",
        "  -C n    Set ratio of sampling and control frequencies",
        "",
        "  -L dir  Append dir to search path",
        "  -c file Read extra configuration file",
        "  -I n    Use program n as the default",
        "  -P file Use patch file for all programs",
        "  -D n    Play drums on channel n",
        "  -Q n    Ignore channel n",
        "  -F      Enable fast panning",
        "  -U      Unload instruments from memory between MIDI files",
        "  -E      Turn reverberation and chorus off (also --no-effects)",
        "  -R n    Set the reverberation to n percent of its level (also --reverb=n)",
        "",
        "  -i mode Select user interface (see below for list)",
        "  -h      Display this help message",
        "",
        "",
        "Available output modes (-O option):",
        "",
        "  -Od     OS/2 DART driver",
        "  -Ow     RIFF WAVE file",
        "  -Or     raw waveform data",
        "  -Of     FLAC file",
        "  -Ov     Ogg Vorbis file",
        "",
        "Output format options (append to -O? option):",
        "",
        "   `8'    8-bit sample width",
        "   `1'    16-bit sample width",
        "   `U'    uLaw encoding",
        "   `l'    linear encoding",
        "   `M'    monophonic",
        "   `S'    stereo",
        "   `s'    signed output",
        "   `u'    unsigned output",
        "   `x'    byte-swapped output",
        "",
        "Available interfaces (-i option):",
        "",
        "  -id     dumb interface",
        "  -ic     console interface",
        "",
        "Interface options (append to -i? option):",
        "",
        "   `v'    more verbose (cumulative)",
        "   `q'    quieter (cumulative)",
        "   `t'    trace playing",
        "",
    };
    std::vector<std::string> got = lines(r.out);
    ASSERT_EQ(got.size(), expected.size() + 2);
    EXPECT_EQ(got[0].rfind("Veltrona version ", 0), 0u);
    EXPECT_NE(got[0].find("-- Experimental MIDI to WAVE converter"), std::string::npos);
    EXPECT_NE(got[1].find("NO WARRANTY"), std::string::npos);
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()), expected);
}

TEST_F(EngineMainTest, HelpWinsOverEarlierErrors) {
    CallResult r = call({"-A", "0", "-Oz", "-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos);
}

TEST_F(EngineMainTest, TheProgramNameAloneShowsTheBannerAndReadsNothing) {
    CallResult r = call({});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("-- Experimental MIDI to WAVE converter"), std::string::npos);
    EXPECT_NE(r.out.find("GNU General Public License"), std::string::npos);
    EXPECT_FALSE(capture.contains("Trying to open"));
}

TEST_F(EngineMainTest, FailuresGiveTheirMessageAndStatusOne) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"-A", "801", "x.mid"}, "Amplification must be between 1 and 800\n"},
        {{"-C", "0", "x.mid"}, "Control ratio must be between 1 and 255\n"},
        {{"-p", "49", "x.mid"}, "Polyphony must be between 1 and 48\n"},
        {{"-I", "128", "x.mid"}, "Default program must be between 0 and 127\n"},
        {{"-s", "99", "x.mid"}, "Resampling frequency must be between 100 and 45000\n"},
        {{"-s", "45001", "x.mid"}, "Resampling frequency must be between 100 and 45000\n"},
        {{"-D", "17", "x.mid"},
         "Drum channel must be between 1 and 16, or between -1 and -16, or 0\n"},
        {{"-Q", "-17", "x.mid"},
         "Quiet channel must be between 1 and 16, or between -1 and -16, or 0\n"},
        {{"-y", "x.mid"}, "get command line option: Invalid argument\n"},
        {{"-Oz", "x.mid"}, "Playmode `z' is not compiled in.\n"},
        {{"-Owq", "x.mid"}, "Unknown format modifier `q'\n"},
        {{"-iz", "x.mid"}, "Interface `z' is not compiled in.\n"},
        {{"-idz", "x.mid"}, "Unknown interface option `z'\n"},
        {{"-s"}, "get command line option: Invalid argument\n"},
        {{"-F"}, ""},  // no file name
        {{"--"}, ""},  // "--" ends the options and is passed over
    };
    for (const Case& c : cases) {
        CallResult r = call(c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments[0];
        EXPECT_NE(r.err.find(c.message + "Try veltrona -h for help\n"), std::string::npos)
            << r.err;
    }
}

TEST_F(EngineMainTest, OptionsEndAtTheFirstFileName) {
    RecordingOutput output;
    CallResult r = call({"missing.mid", "-s"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("MIDI file: -s"), std::string::npos);
}

// The player window appends names to the vector while a list plays, raising play_count; one
// appended before the engine counts its own files must not be lost.
TEST_F(EngineMainTest, KeepsFilesAppendedBeforeTheListStarts) {
    RecordingOutput output;
    std::vector<std::string> arguments = {"kelvran", "first.mid", "appended.mid"};
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    run.playCount = 2;  // the player counted the appended file already
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine_main(run, 2, argv.data()), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("MIDI file: first.mid"), std::string::npos);
    EXPECT_NE(out.find("MIDI file: appended.mid"), std::string::npos);
    EXPECT_EQ(run.playCount, 0);  // no list runs any more
}

TEST_F(EngineMainTest, AFailedCheckKeepsTheOldValue) {
    RecordingOutput output;
    call({"-A", "120", "missing.mid"});
    EXPECT_EQ(settings.amplification, 120);
    call({"-A", "900", "missing.mid"});
    EXPECT_EQ(settings.amplification, 120);
}

TEST_F(EngineMainTest, AnUnknownLastLetterEndsTheScan) {
    RecordingOutput output;
    CallResult r = call({"-Fz", "-f", "x.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(settings.fast_panning);
    EXPECT_TRUE(settings.fast_decay);  // -f was never scanned
}

TEST_F(EngineMainTest, ADashIsAFileNameReadFromStandardInputWithOrWithoutDoubleDash) {
    std::string empty = dir.write("empty", "");
    for (std::vector<std::string> arguments : {std::vector<std::string>{"--", "-"},
                                               std::vector<std::string>{"-F", "-"}}) {
        RecordingOutput output;
        ASSERT_NE(freopen(empty.c_str(), "rb", stdin), nullptr);
        CallResult r = call(arguments);
        EXPECT_EQ(r.status, 0) << arguments[0];
        EXPECT_NE(r.out.find("MIDI file: -"), std::string::npos) << arguments[0];
    }
}

TEST_F(EngineMainTest, RatesAreInHertzOrKilohertz) {
    RecordingOutput output;
    for (auto [text, rate] : {std::pair{"44", 44000}, {"100", 100}, {"22050", 22050}}) {
        EXPECT_EQ(call({"-s", text, "missing.mid"}).status, 0);
        EXPECT_EQ(output.rate, rate) << text;
    }
    call({"missing.mid"});  // the rate starts afresh at every call
    EXPECT_EQ(output.rate, 44100);
}

TEST_F(EngineMainTest, ChannelMasksFollowTheirRule) {
    RecordingOutput output;
    call({"-D", "0", "-D", "3", "missing.mid"});
    EXPECT_EQ(settings.drum_channels, 0x4u);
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

    int32_t before = run.waveFileMode.encoding;
    call({"-Owx", "-o", dir.file("a.wav"), "missing.mid"});
    call({"-Owx", "-o", dir.file("a.wav"), "missing.mid"});
    EXPECT_EQ(run.waveFileMode.encoding & EncodingByteSwap, before & EncodingByteSwap);
    EXPECT_EQ(run.currentOutputMode, &run.waveFileMode);
}

TEST_F(EngineMainTest, TheControlRatioFollowsTheRateWithinItsLimits) {
    RecordingOutput output;
    for (auto [rate, ratio] : {std::pair{"8000", 4}, {"1000", 1}}) {
        settings.control_ratio = 0;
        call({"-s", rate, "missing.mid"});
        EXPECT_EQ(settings.control_ratio, ratio) << rate;
    }
}

TEST_F(EngineMainTest, FormatLettersChangeTheSelectedMode) {
    call({"-Or1lSu", "-o", dir.file("a.raw"), "missing.mid"});
    EXPECT_EQ(run.currentOutputMode, &run.rawFileMode);
    EXPECT_EQ(
        run.rawFileMode.encoding & (Encoding16Bit | EncodingULaw | EncodingMono | EncodingSigned),
        Encoding16Bit);
}

TEST_F(EngineMainTest, InterfaceLettersChangeVerbosityAndTrace) {
    call({"-icvvt", "-o", dir.file("a.raw"), "-Or", "missing.mid"});
    EXPECT_EQ(run.currentInterface, &run.consoleInterface);
    EXPECT_EQ(run.consoleInterface.verbosity, 3);
    EXPECT_EQ(run.consoleInterface.traceFlag, 1);
}

class EngineMainWithoutConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(chdir(dir.path().c_str()), 0); }
    TempDir dir;
    CaptureInterface capture;
};

TEST_F(EngineMainWithoutConfigurationTest, AMissingConfigurationFailsTheCall) {
    RecordingOutput output;
    CallResult r = call({"x.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n0\n");
    EXPECT_EQ(r.err, "Try veltrona -h for help\n");
}

TEST_F(EngineMainWithoutConfigurationTest, TheSearchPathOfLIsTriedAgain) {
    RecordingOutput output;
    dir.write("cfg/kelvran.cfg", "# found along -L\n");
    CallResult r = call({"-L", dir.file("cfg"), "missing.mid"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("\n0\n", 0), 0u);  // not read before the options were scanned
}

TEST_F(EngineMainWithoutConfigurationTest, AnExtraConfigurationCountsAsRead) {
    RecordingOutput output;
    std::string extra = dir.write("extra.cfg", "\n");
    EXPECT_EQ(call({"-c", extra, "missing.mid"}).status, 0);
    EXPECT_EQ(call({"-c", dir.file("none.cfg"), "missing.mid"}).status, 1);
}

TEST_F(EngineMainTest, AnOutputThatCannotOpenEndsWithStatusTwo) {
    CallResult r = call({"-Ow", "-o", dir.file("no/such/folder/a.wav"), "x.mid"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Couldn't open RIFF WAVE file\n"), std::string::npos);
    EXPECT_EQ(capture.displayCalls, std::vector<std::string>{"close"});
}

TEST_F(EngineMainTest, AnInterfaceThatCannotOpenEndsWithStatusThree) {
    RecordingOutput output;
    capture.openResult = [] { return -1; };
    CallResult r = call({"x.mid"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Couldn't open capture interface\n"), std::string::npos);
    EXPECT_EQ(output.calls, std::vector<std::string>{"close"});
}

}  // namespace
