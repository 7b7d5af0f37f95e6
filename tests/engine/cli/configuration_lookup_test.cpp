// Where the veltrona program finds its configuration: -c, then $VELTRONA_CONFIG, then the
// user's file under $XDG_CONFIG_HOME (or ~/.config), then the system's, then the default set
// installed with it; never a file of the current folder unless it is named. --show-config
// tells which file was read and where it looked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/cli/veltrona_fixture.h"

namespace {

class ConfigurationLookupTest : public VeltronaProgramTest {
protected:
    void SetUp() override {
        VeltronaProgramTest::SetUp();
        unsetenv("VELTRONA_CONFIG");
        setenv("HOME", dir.file("home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        // Planted in the folder the program runs in: never read unless named.
        dir.write("kelvran.cfg", "planted line\n");
    }

    // The file --show-config says was read.
    std::string fileRead(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> words = arguments;
        words.push_back("--show-config");
        ProgramRun run = veltrona(words);
        size_t at = run.out.find("Configuration: ");
        if (run.status != 0 || at == std::string::npos) return "error " + run.err + run.out;
        return run.out.substr(at + 15, run.out.find('\n', at) - at - 15);
    }
};

TEST_F(ConfigurationLookupTest, TheFirstPlaceThatHoldsAFileIsRead) {
    // The build folder has the installed layout: the default set lies beside bin/.
    const std::string defaultSet =
        (std::filesystem::path(VELTRONA_BINARY).parent_path().parent_path() / "share/kelvran/kelvran.cfg")
            .lexically_normal()
            .string();
    EXPECT_EQ(fileRead(), defaultSet);

    std::string home = dir.write("home/.config/kelvran/kelvran.cfg", "# home\n");
    EXPECT_EQ(fileRead(), home);

    std::string xdg = dir.write("xdg/kelvran/kelvran.cfg", "# xdg\n");
    setenv("XDG_CONFIG_HOME", dir.file("xdg").c_str(), 1);
    EXPECT_EQ(fileRead(), xdg);
    setenv("XDG_CONFIG_HOME", "xdg", 1);  // a relative one counts as not set
    EXPECT_EQ(fileRead(), home);

    std::string named = dir.write("named.cfg", "# named\n");
    setenv("VELTRONA_CONFIG", named.c_str(), 1);
    EXPECT_EQ(fileRead(), named);

    EXPECT_EQ(fileRead({"-c", "kelvran.cfg"}).rfind("error kelvran.cfg: line 1: 'planted'", 0),
              0u);
    EXPECT_EQ(fileRead({"--config", dir.file("xdg/kelvran/kelvran.cfg")}),
              xdg + " (named with -c)");
}

TEST_F(ConfigurationLookupTest, AMissingOrUnreadableConfigurationIsAnError) {
    setenv("VELTRONA_CONFIG", dir.file("none.cfg").c_str(), 1);  // named: it must exist
    ProgramRun named = veltrona({"-o", "out.wav", "song.mid"});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, dir.file("none.cfg") + ": No such file or directory\n");

    for (const char* device : {"/dev/zero", "/dev/null"}) {
        ProgramRun run = veltrona({"-c", device, "-o", "out.wav", "song.mid"});
        EXPECT_EQ(run.status, 1) << device;
        EXPECT_EQ(run.err, std::string(device) + ": not a regular file\n") << device;
    }
    std::string user = dir.write("home/.config/kelvran/kelvran.cfg", "bank 300\n");
    unsetenv("VELTRONA_CONFIG");
    ProgramRun bad = veltrona({"-o", "out.wav", "song.mid"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, user + ": line 1: '300': Tone bank must be between 0 and 127\n");
}

TEST_F(ConfigurationLookupTest, ShowConfigTellsThePlacesInTheirOrder) {
    std::string xdg = dir.write("xdg/kelvran/kelvran.cfg", "dir " + dir.file("patches") + "\n");
    setenv("XDG_CONFIG_HOME", dir.file("xdg").c_str(), 1);
    ProgramRun run = veltrona({"--show-config"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected = {
        "Configuration: " + xdg,
        "Looked for, in this order (-c FILE reads FILE instead):",
        "  1. $VELTRONA_CONFIG: not set",
        "  2. " + xdg + " (the user's, in $XDG_CONFIG_HOME): read",
    };
    std::vector<std::string> got;
    for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
        got.push_back(run.out.substr(at, end - at));
    ASSERT_GE(got.size(), expected.size() + 3) << run.out;
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4), expected);
    EXPECT_NE(got[4].find("(the system's): not looked at"), std::string::npos) << got[4];
    EXPECT_NE(got[5].find("(the default set): not looked at"), std::string::npos) << got[5];
    EXPECT_EQ(got[6], "Patch files are looked for in these folders, in this order:");
    EXPECT_EQ(got[7], "  " + dir.file("patches"));
    EXPECT_EQ(got[8], "  " + dir.file("xdg/kelvran"));
}

// A configuration's relative patch names are found in its own folder, not in the folder the
// program runs in, where another user may have left a file of the same name.
TEST_F(ConfigurationLookupTest, PatchNamesAreFoundBesideTheConfiguration) {
    writeTonePatch("set");
    setenv("VELTRONA_CONFIG", dir.file("set/kelvran.cfg").c_str(), 1);
    ProgramRun beside = veltrona({"-Or", "-o", "beside.raw", "song.mid"});
    ASSERT_EQ(beside.status, 0) << beside.err;
    std::string rendered = dir.read("beside.raw");
    EXPECT_NE(rendered, std::string(rendered.size(), '\0'));

    dir.write("tone.pat", "planted: not a patch");
    ProgramRun again = veltrona({"-Or", "-o", "again.raw", "song.mid"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(dir.read("again.raw") == rendered);

    // Without the patch beside it, the planted one is still not taken.
    std::remove(dir.file("set/tone.pat").c_str());
    ProgramRun missing = veltrona({"-Or", "-o", "missing.raw", "song.mid"});
    EXPECT_NE(missing.err.find("Instrument `tone' can't be found."), std::string::npos)
        << missing.err;
    EXPECT_EQ(missing.err.find("planted"), std::string::npos);
}

}  // namespace
