// Failures come back to the caller as codes with a text, and the host goes on: bad songs, a
// missing or broken configuration, an allocation beyond the engine's limit, settings out of
// range, calls the process-wide engine cannot allow, and handles that are gone. Nothing is
// written to standard output or standard error meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "tests/library/support/library_fixtures.h"
#include "tests/support/midi_file_builder.h"
#include "veltrona/veltrona.h"

namespace {

std::string errorText() { return vt_error_text(); }

class LibraryErrors : public testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }

    FixtureSet fixtures;
};

TEST_F(LibraryErrors, BadSongsAreRefusedWithTheReadersReport) {
    vt_synth* synth = start_library(fixtures.configuration.c_str());
    struct Case {
        std::string name, bytes;
        int status;
        std::string text;
    };
    MidiTrack cut;
    cut.noteOn(0, 0, 60, 100);
    const Case cases[] = {
        {"empty.mid", "", VT_ERROR_SONG, "empty.mid: Not a MIDI file!"},
        {"text.mid", "just some text", VT_ERROR_SONG, "text.mid: Not a MIDI file!"},
        {"cut.mid", MidiFileBuilder(0, 1, 480).track(cut).bytes(), VT_ERROR_SONG,
         "cut.mid: read_midi_event: unexpected end of file"},
        {"format3.mid", MidiFileBuilder(3, 1, 480).bytes(), VT_ERROR_SONG,
         "format3.mid: Unknown MIDI file format 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = fixtures.dir.write(c.name, c.bytes);
        vt_song* song = reinterpret_cast<vt_song*>(1);
        EXPECT_EQ(vt_song_open_file(synth, path.c_str(), &song), c.status);
        EXPECT_EQ(song, nullptr);
        EXPECT_EQ(errorText(), path.substr(0, path.size() - c.name.size()) + c.text);
        EXPECT_EQ(vt_song_open_memory(synth, c.bytes.data(), c.bytes.size(), &song), c.status);
        EXPECT_EQ(errorText(), "(memory): " + c.text.substr(c.name.size() + 2));
    }
    vt_song* song = nullptr;
    EXPECT_EQ(vt_song_open_file(synth, "no-such-song.mid", &song), VT_ERROR_FILE);
    EXPECT_EQ(errorText(), "no-such-song.mid: No such file or directory");
    // The engine goes on as before.
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &song), VT_OK);
    EXPECT_GT(render_to_end(song, 4096).size(), 44100u * 4);
    EXPECT_EQ(vt_end(synth), VT_OK);
}

TEST_F(LibraryErrors, AMissingConfigurationFailsAndAnotherMayFollow) {
    vt_synth* synth = reinterpret_cast<vt_synth*>(1);
    std::string missing = fixtures.dir.file("missing.cfg");
    EXPECT_EQ(vt_start(missing.c_str(), nullptr, &synth), VT_ERROR_CONFIGURATION);
    EXPECT_EQ(synth, nullptr);
    EXPECT_EQ(errorText(), missing + ": No such file or directory");
    synth = start_library(fixtures.configuration.c_str());
    EXPECT_NE(synth, nullptr);
    EXPECT_EQ(vt_end(synth), VT_OK);
}

TEST_F(LibraryErrors, AConfigurationReadInPartIsTheProcesssOwn) {
    std::string broken = fixtures.dir.write("broken.cfg", "bank 0\n0 loop.pat\nprogram\n");
    vt_synth* synth = nullptr;
    EXPECT_EQ(vt_start(broken.c_str(), nullptr, &synth), VT_ERROR_CONFIGURATION);
    EXPECT_EQ(errorText(), broken + ": line 3: 'program': syntax error: neither a keyword (dir, "
                                    "source, default, bank, drumset) nor a program number");
    EXPECT_EQ(vt_start(fixtures.configuration.c_str(), nullptr, &synth), VT_ERROR_STATE);
    EXPECT_NE(errorText().find("another one cannot be read"), std::string::npos) << errorText();
    // Mended where it lies, it is read again.
    fixtures.dir.write("broken.cfg", "dir " + fixtures.dir.path() + "\nbank 0\n0 loop\n");
    synth = start_library(broken.c_str());
    EXPECT_EQ(vt_end(synth), VT_OK);
}

TEST_F(LibraryErrors, AnAllocationBeyondTheLimitFailsTheCallAndTheHostGoesOn) {
    // A search directory longer than the engine's 2 MiB allocation limit: the programs end
    // with exit code 10 here.
    std::string huge(3 * 1024 * 1024, 'd');
    const char* directories[] = {huge.c_str(), nullptr};
    vt_settings settings;
    vt_default_settings(&settings);
    settings.search_directories = directories;
    vt_synth* synth = nullptr;
    EXPECT_EQ(vt_start(fixtures.configuration.c_str(), &settings, &synth), VT_ERROR_MEMORY);
    EXPECT_EQ(synth, nullptr);
    EXPECT_EQ(errorText(), "Strange, I feel like allocating 3145729 bytes. This must be a bug.");
    synth = start_library(fixtures.configuration.c_str());
    vt_song* song = nullptr;
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &song), VT_OK);
    EXPECT_GT(render_to_end(song, 4096).size(), 44100u * 4);
    EXPECT_EQ(vt_end(synth), VT_OK);
}

TEST_F(LibraryErrors, SettingsOutOfRangeAreRefusedByName) {
    struct Case {
        void (*adjust)(vt_settings&);
        const char* text;
    };
    const Case cases[] = {
        {[](vt_settings& s) { s.rate = 45001; }, "rate must be between 100 and 45000 (it is 45001)."},
        {[](vt_settings& s) { s.rate = 99; }, "rate must be between 100 and 45000 (it is 99)."},
        {[](vt_settings& s) { s.voices = 49; }, "voices must be between 1 and 48 (it is 49)."},
        {[](vt_settings& s) { s.amplification = 0; },
         "amplification must be between 1 and 800 (it is 0)."},
        {[](vt_settings& s) { s.control_ratio = 256; },
         "control_ratio must be between 0 and 255 (it is 256)."},
        {[](vt_settings& s) { s.channels = 3; }, "channels must be between 1 and 2 (it is 3)."},
        {[](vt_settings& s) { s.default_program = 128; },
         "default_program must be between 0 and 127 (it is 128)."},
        {[](vt_settings& s) { s.format = 0; },
         "format must be VT_FORMAT_S16 or VT_FORMAT_F32 (it is 0)."},
    };
    for (const Case& c : cases) {
        vt_settings settings;
        vt_default_settings(&settings);
        c.adjust(settings);
        vt_synth* synth = nullptr;
        EXPECT_EQ(vt_start(fixtures.configuration.c_str(), &settings, &synth), VT_ERROR_ARGUMENT);
        EXPECT_EQ(errorText(), c.text);
    }
    vt_settings settings;
    vt_default_settings(&settings);
    settings.default_patch = "no-such.pat";
    vt_synth* synth = nullptr;
    EXPECT_EQ(vt_start(fixtures.configuration.c_str(), &settings, &synth), VT_ERROR_CONFIGURATION);
    EXPECT_EQ(errorText(), "Instrument `no-such.pat' can't be found.");
    EXPECT_EQ(vt_start(fixtures.configuration.c_str(), nullptr, nullptr), VT_ERROR_ARGUMENT);
}

// One engine per process, one song playing at a time, and handles that are gone stay gone.
TEST_F(LibraryErrors, TheProcessWideEngineRefusesWhatItCannotDo) {
    vt_synth* synth = start_library(fixtures.configuration.c_str());
    vt_synth* second = nullptr;
    EXPECT_EQ(vt_start(fixtures.configuration.c_str(), nullptr, &second), VT_ERROR_STATE);
    EXPECT_EQ(errorText(), "The engine is running already: one per process.");

    vt_song* first = nullptr;
    vt_song* other = nullptr;
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &first), VT_OK);
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &other), VT_OK);
    int16_t frames[2 * 100];
    EXPECT_EQ(vt_render(first, frames, 100), 100);
    EXPECT_EQ(vt_render(other, frames, 100), VT_ERROR_STATE);
    EXPECT_EQ(errorText(), "vt_render: another song is playing; close it first.");
    EXPECT_EQ(vt_seek(other, 0), VT_ERROR_STATE);
    vt_song_info info;
    EXPECT_EQ(vt_song_get_info(other, &info), VT_OK);
    EXPECT_EQ(vt_render(first, nullptr, 1), VT_ERROR_ARGUMENT);
    EXPECT_EQ(vt_render(first, frames, -1), VT_ERROR_ARGUMENT);

    EXPECT_EQ(vt_song_close(first), VT_OK);
    EXPECT_EQ(vt_song_close(first), VT_ERROR_ARGUMENT);
    EXPECT_EQ(errorText(), "vt_song_close: no such song is open.");
    EXPECT_EQ(vt_render(first, frames, 100), VT_ERROR_ARGUMENT);
    EXPECT_EQ(vt_song_position(first), VT_ERROR_ARGUMENT);
    EXPECT_EQ(vt_song_text(first, 0), nullptr);
    // Once the playing song is closed, another one plays, from its start.
    EXPECT_EQ(vt_render(other, frames, 100), 100);
    EXPECT_EQ(vt_song_position(other), 100);

    vt_song* third = nullptr;
    EXPECT_EQ(vt_song_open_file(nullptr, fixtures.song.c_str(), &third), VT_ERROR_ARGUMENT);
    EXPECT_EQ(vt_end(synth), VT_OK);
    EXPECT_EQ(vt_end(synth), VT_ERROR_ARGUMENT);
    EXPECT_EQ(vt_render(other, frames, 100), VT_ERROR_ARGUMENT);
    EXPECT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &third), VT_ERROR_ARGUMENT);

    // A new start has a handle of its own; the old one stays refused.
    vt_synth* again = start_library(fixtures.configuration.c_str());
    EXPECT_NE(again, synth);
    EXPECT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &third), VT_ERROR_ARGUMENT);
    EXPECT_EQ(vt_end(again), VT_OK);
}

}  // namespace
