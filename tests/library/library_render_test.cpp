// Through the library, songs render exactly the bytes the veltrona program writes for them
// with the same settings (the song's frames and its two-second tail), whatever the sizes of
// the caller's buffers, from a file and from memory alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "tests/library/support/library_fixtures.h"
#include "tests/support/run_program.h"
#include "veltrona/veltrona.h"

namespace {

// The buffer sizes every song is rendered with: one frame, a block and around it, many
// blocks, and sizes drawn at random.
std::vector<std::function<int32_t()>> bufferSizes() {
    auto random = [generator = std::mt19937(19)]() mutable {
        return int32_t(std::uniform_int_distribution<int32_t>(1, 9000)(generator));
    };
    return {[] { return 1; }, [] { return 4095; }, [] { return 4096; }, [] { return 65536; },
            random};
}

std::vector<std::string> corpusSongs() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(TEST_DATA_DIR "/midi"))
        if (entry.path().extension() == ".mid") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string bytesOf(const std::string& path) { return read_file(path); }

// Every size, from the file; then once from memory.
void expectRendersAsProgram(vt_synth* synth, const std::string& path, const std::string& program,
                            int32_t frameBytes) {
    int sizeIndex = 0;
    for (const auto& sizes : bufferSizes()) {
        SCOPED_TRACE("buffer sizes #" + std::to_string(sizeIndex++));
        vt_song* song = nullptr;
        ASSERT_EQ(vt_song_open_file(synth, path.c_str(), &song), VT_OK) << vt_error_text();
        std::string rendered = render_to_end(song, sizes, frameBytes);
        EXPECT_EQ(rendered.size(), program.size());
        EXPECT_TRUE(rendered == program);
        EXPECT_EQ(vt_render(song, nullptr, 0), 0);
        EXPECT_EQ(vt_song_close(song), VT_OK);
    }
    std::string file = bytesOf(path);
    vt_song* song = nullptr;
    ASSERT_EQ(vt_song_open_memory(synth, file.data(), file.size(), &song), VT_OK)
        << vt_error_text();
    EXPECT_TRUE(render_to_end(song, 4096, frameBytes) == program) << "from memory";
    vt_song_close(song);
}

// The songs of the test corpus with the default instrument set: the unreadable ones fail
// with the program's own report, and the program writes nothing for them.
class CorpusThroughLibrary : public testing::TestWithParam<std::string> {};

TEST_P(CorpusThroughLibrary, RendersTheProgramsBytes) {
    std::string path = TEST_DATA_DIR "/midi/" + GetParam();
    TempDir work;
    ProgramRun run = run_program({VELTRONA_BINARY, "-Or1sS", "-o", work.file("out.raw"), path},
                                 work.path());
    // The program ends with status 3 for a song it could not play.
    ASSERT_TRUE(run.status == 0 || run.status == 3) << run.err;
    std::string program = work.read("out.raw");

    vt_synth* synth = start_library(nullptr);
    ASSERT_NE(synth, nullptr);
    vt_song* song = nullptr;
    int opened = vt_song_open_file(synth, path.c_str(), &song);
    EXPECT_EQ(run.status == 0, opened == VT_OK);
    if (opened != VT_OK) {
        EXPECT_EQ(opened, VT_ERROR_SONG);
        EXPECT_EQ(program, "");
        EXPECT_NE(run.err.find(vt_error_text()), std::string::npos) << vt_error_text();
        std::string file = bytesOf(path);
        EXPECT_EQ(vt_song_open_memory(synth, file.data(), file.size(), &song), VT_ERROR_SONG);
    } else {
        vt_song_close(song);
        ASSERT_GE(program.size(), 2u * 44100 * 4);
        expectRendersAsProgram(synth, path, program, 4);
    }
    EXPECT_EQ(vt_end(synth), VT_OK);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusThroughLibrary, testing::ValuesIn(corpusSongs()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             std::replace_if(name.begin(), name.end(),
                                             [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// The fixture song with test patches, under settings given as the program's options and as
// the library's settings.
struct SettingsCase {
    const char* name;
    std::vector<std::string> options;
    void (*adjust)(vt_settings&);
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class SettingsThroughLibrary : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsThroughLibrary, RendersTheProgramsBytes) {
    FixtureSet fixtures;
    std::vector<std::string> arguments = GetParam().options;
    arguments.push_back(fixtures.song);
    std::string program = veltrona_output(fixtures.dir.path(), arguments);

    vt_settings settings;
    vt_default_settings(&settings);
    GetParam().adjust(settings);
    vt_synth* synth = start_library(fixtures.configuration.c_str(), &settings);
    ASSERT_NE(synth, nullptr);
    ASSERT_GT(program.size(), 44100u * 2 * 4);
    expectRendersAsProgram(synth, fixtures.song, program, 2 * settings.channels);
    EXPECT_EQ(vt_end(synth), VT_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, SettingsThroughLibrary,
    testing::Values(
        SettingsCase{"Defaults", {"-Or1sS"}, [](vt_settings&) {}},
        SettingsCase{"Mono", {"-Or1sM"}, [](vt_settings& s) { s.channels = 1; }},
        SettingsCase{"EngineOptions",
                     {"-Or1sS", "-s", "22050", "-p", "3", "-A", "250", "-C", "7", "-F", "-f",
                      "-I", "1", "-D", "0", "-D", "2", "-Q", "1"},
                     [](vt_settings& s) {
                         s.rate = 22050;
                         s.voices = 3;
                         s.amplification = 250;
                         s.control_ratio = 7;
                         s.fast_panning = 1;
                         s.fast_decay = 0;
                         s.default_program = 1;
                         s.drum_channels = 0x2;
                         s.quiet_channels = 0x1;
                     }},
        SettingsCase{"DefaultPatch", {"-Or1sS", "-P", "plain.pat"},
                     [](vt_settings& s) { s.default_patch = "plain.pat"; }},
        SettingsCase{"Effects", {"-Or1sS", "-E"}, [](vt_settings& s) { s.effects = 0; }},
        SettingsCase{"ReverbLevel", {"-Or1sS", "-R", "250"},
                     [](vt_settings& s) { s.reverb_level = 250; }}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

// Floats carry the same mix values as the 16-bit samples: the 16-bit sample is the float
// times 32768, rounded down (within one step where a float cannot hold every bit of a loud
// value). Driven far past full scale, neither reaches it: the limiter keeps both below.
TEST(FloatFormat, HoldsTheSixteenBitSamples) {
    FixtureSet fixtures;
    std::string program = veltrona_output(fixtures.dir.path(), {"-Or1sS", "-A", "800", fixtures.song});
    vt_settings settings;
    vt_default_settings(&settings);
    settings.format = VT_FORMAT_F32;
    settings.amplification = 800;  // far past full scale
    vt_synth* synth = start_library(fixtures.configuration.c_str(), &settings);
    vt_song* song = nullptr;
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &song), VT_OK);
    std::string floats = render_to_end(song, 1000, 8);
    ASSERT_EQ(floats.size(), 2 * program.size());
    size_t loud = 0;
    for (size_t i = 0; i < program.size() / 2; ++i) {
        int16_t sample;
        float value;
        std::memcpy(&sample, program.data() + 2 * i, 2);
        std::memcpy(&value, floats.data() + 4 * i, 4);
        ASSERT_LT(std::fabs(value), 1.0f);
        ASSERT_LE(std::fabs(double(value) * 32768 - sample), 1.0) << i;
        ASSERT_NE(sample, 32767);
        ASSERT_NE(sample, -32768);
        if (std::fabs(value) > 0.99f) ++loud;
    }
    EXPECT_GT(loud, 0u);
    vt_end(synth);
}

}  // namespace
