// Failures come back to the caller as codes with a text, and the host goes on: bad songs, a
// missing or broken configuration, an allocation beyond the engine's limit, settings out of
// range, misused calls and handles that are gone. A failed call writes nothing into the places
// it was given for its results, and nothing is written to standard output or standard error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/library/support/library_fixtures.h"
#include "tests/support/midi_file_builder.h"
#include "veltrona/veltrona.h"

namespace {

// Turns the library's current error text into a std::string so it compares directly in EXPECT_EQ;
// it is read right after the call whose failure it reports.
std::string errorText() { return vt_error_text(); }

// Standard output and error are captured for each test, and TearDown requires both to stay empty,
// so every test also checks that the library prints nothing.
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

// Each bad song is opened both from its file and from memory, and both ways must fail with the
// same status and reader's message.
TEST_F(LibraryErrors, BadSongsAreRefusedWithTheReadersReport) {
    vt_synth* synth = start_library(fixtures.configuration.c_str());
    struct Case {
        std::string name, bytes;
        int status;
        std::string text;
    };
    // A track with a note on and no end of track, so the reader runs out of bytes in the middle of
    // an event.
    MidiTrack cut;
    cut.noteOn(0, 0, 60, 100);
    // A header with format 3 and no tracks, a format the reader does not know.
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
        // The handle is preset to a value no open returns, so the test can see a failed open leave
        // it untouched.
        vt_song* song = reinterpret_cast<vt_song*>(1);
        EXPECT_EQ(vt_song_open_file(synth, path.c_str(), &song), c.status);
        EXPECT_EQ(song, reinterpret_cast<vt_song*>(1));
        // The text is the full path followed by the reader's report: the folder part of the path
        // plus, say, "empty.mid: Not a MIDI file!".
        EXPECT_EQ(errorText(), path.substr(0, path.size() - c.name.size()) + c.text);
        EXPECT_EQ(vt_song_open_memory(synth, c.bytes.data(), c.bytes.size(), &song), c.status);
        EXPECT_EQ(song, reinterpret_cast<vt_song*>(1));
        // From memory the file name gives way to "(memory)": dropping the name and its ": "
        // leaves, say, "Not a MIDI file!".
        EXPECT_EQ(errorText(), "(memory): " + c.text.substr(c.name.size() + 2));
    }
    vt_song* song = nullptr;
    // A file that cannot be opened is a file error, not a song error, and carries the system's
    // message.
    EXPECT_EQ(vt_song_open_file(synth, "no-such-song.mid", &song), VT_ERROR_FILE);
    EXPECT_EQ(errorText(), "no-such-song.mid: No such file or directory");
    // The engine goes on as before.
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &song), VT_OK);
    // A song that renders well past one second shows the failures left the synth working.
    EXPECT_GT(render_to_end(song, 4096).size(), 44100u * 4);
    EXPECT_EQ(vt_end(synth), VT_OK);
}

TEST_F(LibraryErrors, AMissingConfigurationFailsAndAnotherMayFollow) {
    // A value no start returns, to show a failed start leaves it as it was.
    vt_synth* synth = reinterpret_cast<vt_synth*>(1);
    std::string missing = fixtures.dir.file("missing.cfg");
    EXPECT_EQ(vt_start(missing.c_str(), nullptr, &synth), VT_ERROR_CONFIGURATION);
    EXPECT_EQ(synth, reinterpret_cast<vt_synth*>(1));
    EXPECT_EQ(errorText(), missing + ": No such file or directory");
    // The failure left nothing in the way: a good configuration starts right after.
    synth = start_library(fixtures.configuration.c_str());
    EXPECT_NE(synth, nullptr);
    EXPECT_EQ(vt_end(synth), VT_OK);
}

// Without a configuration named, the default set comes from the data folder the host names;
// where it is found nowhere, the error names every folder tried, in order.
TEST_F(LibraryErrors, TheDefaultSetComesFromTheDataDirectoryOrEveryFolderTriedIsNamed) {
    vt_settings settings;
    // No configuration is named, so the default set is looked for in the data directory, the
    // fixture folder here; no missing instruments shows it was loaded.
    vt_default_settings(&settings);
    std::string data = fixtures.dir.path();
    settings.data_directory = data.c_str();
    vt_synth* synth = start_library(nullptr, &settings);
    vt_song* song = nullptr;
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &song), VT_OK);
    vt_song_info info{};
    ASSERT_EQ(vt_song_get_info(song, &info), VT_OK);
    EXPECT_EQ(info.missing_instruments, 0);
    EXPECT_EQ(vt_end(synth), VT_OK);

    // An existing but empty data directory and two search folders that do not exist, so the
    // default set is found nowhere.
    std::string empty = fixtures.dir.file("empty");
    std::filesystem::create_directory(empty);
    std::string first = fixtures.dir.file("first"), second = fixtures.dir.file("second");
    const char* directories[] = {first.c_str(), second.c_str(), nullptr};
    settings.data_directory = empty.c_str();
    settings.search_directories = directories;
    synth = reinterpret_cast<vt_synth*>(1);
    EXPECT_EQ(vt_start(nullptr, &settings, &synth), VT_ERROR_CONFIGURATION);
    EXPECT_EQ(synth, reinterpret_cast<vt_synth*>(1));
    // The folders are named in the order tried: the data directory, then the search directories
    // from the last in the array to the first.
    EXPECT_EQ(errorText(), "The default instrument set kelvran.cfg is in none of the folders it "
                           "was looked for in: " + empty + ", " + second + ", " + first +
                           ". Name its folder in the settings' data_directory.");
}

// A configuration that failed leaves nothing behind: another starts, and so does the same one
// mended where it lies, while the first synth still runs.
TEST_F(LibraryErrors, AConfigurationThatFailedDoesNotBlockAnother) {
    std::string broken = fixtures.dir.write("broken.cfg", "bank 0\n0 loop.pat\nprogram\n");
    vt_synth* synth = nullptr;
    EXPECT_EQ(vt_start(broken.c_str(), nullptr, &synth), VT_ERROR_CONFIGURATION);
    EXPECT_EQ(errorText(), broken + ": line 3: 'program': syntax error: neither a keyword (dir, "
                                    "source, default, bank, drumset) nor a program number");
    EXPECT_EQ(synth, nullptr);
    synth = start_library(fixtures.configuration.c_str());
    // The same file rewritten with a dir line, so patch "loop" can be found; it now starts, while
    // the first synth still runs, showing the failed reading was not kept.
    fixtures.dir.write("broken.cfg", "dir " + fixtures.dir.path() + "\nbank 0\n0 loop\n");
    vt_synth* mended = start_library(broken.c_str());
    EXPECT_NE(mended, synth);
    EXPECT_EQ(vt_end(synth), VT_OK);
    EXPECT_EQ(vt_end(mended), VT_OK);
}

TEST_F(LibraryErrors, AnAllocationBeyondTheLimitFailsTheCallAndTheHostGoesOn) {
    // A search directory longer than the engine's 2 MiB allocation limit: the programs end
    // with exit code 10 here.
    std::string huge(3 * 1024 * 1024, 'd');
    // The search directories are a null-terminated array of strings.
    const char* directories[] = {huge.c_str(), nullptr};
    vt_settings settings;
    vt_default_settings(&settings);
    settings.search_directories = directories;
    vt_synth* synth = nullptr;
    EXPECT_EQ(vt_start(fixtures.configuration.c_str(), &settings, &synth), VT_ERROR_MEMORY);
    EXPECT_EQ(synth, nullptr);  // as it was
    // The 3 MiB string plus its terminating byte: 3 * 1024 * 1024 + 1 = 3145729 bytes asked for.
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
        std::string text;
    };
    // The smallest record taken: that of 0.2.0, which ended with reverb_level.
    const std::string size =
        std::to_string(offsetof(vt_settings, reverb_level) + sizeof(int32_t));
    const Case cases[] = {
        {[](vt_settings& s) { s.rate = 192001; },
         "rate must be between 100 and 192000 (it is 192001)."},
        {[](vt_settings& s) { s.rate = 99; }, "rate must be between 100 and 192000 (it is 99)."},
        {[](vt_settings& s) { s.voices = 513; }, "voices must be between 1 and 512 (it is 513)."},
        {[](vt_settings& s) { s.voices = 0; }, "voices must be between 1 and 512 (it is 0)."},
        {[](vt_settings& s) { s.amplification = 0; },
         "amplification must be between 1 and 800 (it is 0)."},
        {[](vt_settings& s) { s.control_ratio = 256; },
         "control_ratio must be between 0 and 255 (it is 256)."},
        {[](vt_settings& s) { s.channels = 3; }, "channels must be between 1 and 2 (it is 3)."},
        {[](vt_settings& s) { s.default_program = 128; },
         "default_program must be between 0 and 127 (it is 128)."},
        {[](vt_settings& s) { s.format = 0; },
         "format must be VT_FORMAT_S16 or VT_FORMAT_F32 (it is 0)."},
        {[](vt_settings& s) { s.size = 0; },
         "The settings' size is 0: set it with vt_default_settings (at least " + size + ")."},
    };
    // Fresh defaults for each case, so exactly one field is out of range and the text names it.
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
    // A default patch that cannot be found fails as a configuration error rather than an argument
    // error.
    settings.default_patch = "no-such.pat";
    vt_synth* synth = nullptr;
    EXPECT_EQ(vt_start(fixtures.configuration.c_str(), &settings, &synth), VT_ERROR_CONFIGURATION);
    EXPECT_EQ(errorText(), "Instrument `no-such.pat' can't be found.");
    // With no place to put the synth the call is refused as an argument error.
    EXPECT_EQ(vt_start(fixtures.configuration.c_str(), nullptr, nullptr), VT_ERROR_ARGUMENT);
}

// A record of a later version, which has more fields, is taken while the fields this version
// does not know are zero (their defaults there); the defaults fill a record of any known size.
TEST_F(LibraryErrors, SettingsOfALaterVersionAreTakenWhenTheirNewFieldsAreZero) {
    // The record a later version would pass: this version's settings followed by four fields it
    // does not know.
    struct Later {
        vt_settings known;
        int32_t added[4];
    } later;
    // Filling with 0x55 first shows which bytes the defaults write: the size becomes the whole
    // record and the unknown fields become zero.
    std::memset(&later, 0x55, sizeof later);
    ASSERT_EQ(vt_fill_default_settings(&later.known, sizeof later), VT_OK);
    EXPECT_EQ(later.known.size, sizeof later);
    EXPECT_EQ(later.known.voices, 256);
    EXPECT_EQ(later.added[3], 0);
    vt_synth* synth = start_library(fixtures.configuration.c_str(), &later.known);
    EXPECT_EQ(vt_end(synth), VT_OK);
    // One unknown field that is not zero makes the whole record refused.
    later.added[2] = 1;
    EXPECT_EQ(vt_start(fixtures.configuration.c_str(), &later.known, &synth), VT_ERROR_ARGUMENT);
    EXPECT_EQ(errorText(), "The settings have fields this version (0.2.0) does not know.");
    // The record of 0.2.0 ended with reverb_level.
    size_t fewer = offsetof(vt_settings, reverb_level) + sizeof later.known.reverb_level - 1;
    EXPECT_EQ(vt_fill_default_settings(&later.known, fewer), VT_ERROR_ARGUMENT);
    EXPECT_EQ(errorText(), "vt_fill_default_settings: " + std::to_string(fewer) +
                               " bytes are too few for settings (at least " +
                               std::to_string(fewer + 1) + ").");
}

// Every misuse of the calls, and every handle that is gone (its song closed, its synth ended,
// or never given), fails with VT_ERROR_ARGUMENT and its text; the songs and synths that are
// still there go on.
TEST_F(LibraryErrors, MisusesAndHandlesThatAreGoneAreRefused) {
    // One running synth with a file song, a live song and a closed song, an ended synth whose song
    // went with it, and a handle never given out.
    vt_synth* synth = start_library(fixtures.configuration.c_str());
    vt_synth* ended = start_library(fixtures.configuration.c_str());
    vt_song* song = nullptr;
    vt_song* closed = nullptr;
    vt_song* orphan = nullptr;
    vt_song* live = nullptr;
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &song), VT_OK);
    ASSERT_EQ(vt_song_open_live(synth, &live), VT_OK);
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &closed), VT_OK);
    ASSERT_EQ(vt_song_open_file(ended, fixtures.song.c_str(), &orphan), VT_OK);
    ASSERT_EQ(vt_song_close(closed), VT_OK);
    ASSERT_EQ(vt_end(ended), VT_OK);  // closes its song as well
    auto never = reinterpret_cast<vt_song*>(uintptr_t(0xDEAD));

    // Room for 100 stereo frames of 16-bit samples.
    int16_t frames[2 * 100];
    vt_song_info info;
    vt_song_text_info text{};
    text.size = sizeof text;
    vt_song_text_info shortText{};
    // A size that ends before the length field, too short for the text record.
    shortText.size = offsetof(vt_song_text_info, length);
    // Every failing open below is given this handle, which must still hold this value after all of
    // them.
    vt_song* unwritten = reinterpret_cast<vt_song*>(1);
    const uint8_t noteOn[] = {0x90, 60, 100};
    // Copies the listed bytes into a vector so they can be passed as a pointer and a length.
    auto send = [&](vt_song* to, int32_t offset, std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> message(bytes);
        return vt_song_send(to, offset, message.data(), message.size());
    };
    // The status is VT_ERROR_ARGUMENT unless a case names another; a null text means only the
    // status is checked.
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* text;
        int status = VT_ERROR_ARGUMENT;
    };
    const Case cases[] = {
        {"render into no buffer", [&] { return vt_render(song, nullptr, 1); },
         "vt_render needs a buffer."},
        {"render a negative count", [&] { return vt_render(song, frames, -1); },
         "vt_render: -1 frames."},
        {"seek past the end", [&] { return vt_seek(song, 1 << 30); }, nullptr},
        {"seek before the start", [&] { return vt_seek(song, -1); }, nullptr},
        {"information into nowhere", [&] { return vt_song_get_info(song, nullptr); },
         "vt_song_get_info needs a place for the facts."},
        {"open without a place for the handle",
         [&] { return vt_song_open_file(synth, fixtures.song.c_str(), nullptr); },
         "A song needs a place for its handle."},
        {"open without a name", [&] { return vt_song_open_file(synth, nullptr, &unwritten); },
         "vt_song_open_file needs a file name."},
        {"open missing bytes", [&] { return vt_song_open_memory(synth, nullptr, 5, &unwritten); },
         "The song's bytes are missing."},
        {"start without a place for the synth", [&] { return vt_start(nullptr, nullptr, nullptr); },
         "vt_start needs a place for the synth."},
        {"render a closed song", [&] { return vt_render(closed, frames, 100); },
         "vt_render: no such song is open."},
        {"seek a song of an ended synth", [&] { return vt_seek(orphan, 0); },
         "vt_seek: no such song is open."},
        {"position of a handle never given", [&] { return vt_song_position(never); },
         "vt_song_position: no such song is open."},
        {"information of a closed song", [&] { return vt_song_get_info(closed, &info); },
         "vt_song_get_info: no such song is open."},
        {"close a closed song", [&] { return vt_song_close(closed); },
         "vt_song_close: no such song is open."},
        {"open on an ended synth",
         [&] { return vt_song_open_file(ended, fixtures.song.c_str(), &unwritten); },
         "This synth is not running."},
        {"open on no synth",
         [&] { return vt_song_open_file(nullptr, fixtures.song.c_str(), &unwritten); },
         "This synth is not running."},
        {"end an ended synth", [&] { return vt_end(ended); }, "vt_end: this synth is not running."},
        {"a negative gain", [&] { return vt_song_set_gain(song, -0.1f); },
         "vt_song_set_gain: the gain must be between 0 and 16."},
        {"a gain above the highest", [&] { return vt_song_set_gain(song, 16.5f); }, nullptr},
        {"a gain that is no number", [&] { return vt_song_set_gain(song, std::nanf("")); },
         nullptr},
        {"the gain of a closed song", [&] { return vt_song_set_gain(closed, 1.0f); },
         "vt_song_set_gain: no such song is open."},
        {"mute channel 16", [&] { return vt_song_mute_channel(song, 16, 1); },
         "vt_song_mute_channel: channel 16 is not between 0 and 15."},
        {"mute channel -1", [&] { return vt_song_mute_channel(song, -1, 0); }, nullptr},
        {"mute on a song of an ended synth", [&] { return vt_song_mute_channel(orphan, 0, 1); },
         "vt_song_mute_channel: no such song is open."},
        {"a loop that ends where it starts", [&] { return vt_song_set_loop(song, 500, 500); },
         nullptr},
        {"a loop that ends before it starts", [&] { return vt_song_set_loop(song, 500, 400); },
         nullptr},
        {"a loop that starts before the song", [&] { return vt_song_set_loop(song, -1, 400); },
         nullptr},
        {"a loop that ends after the song", [&] { return vt_song_set_loop(song, 0, 1 << 30); },
         "vt_song_set_loop: the loop 0 to 1073741824 is not inside the song's 413621 frames."},
        {"a loop of a closed song", [&] { return vt_song_set_loop(closed, 0, 0); },
         "vt_song_set_loop: no such song is open."},
        {"an unknown timeline", [&] { return vt_song_set_timeline(song, 2); },
         "vt_song_set_timeline: 2 is no timeline."},
        {"the timeline of a closed song",
         [&] { return vt_song_set_timeline(closed, VT_TIMELINE_FILE); },
         "vt_song_set_timeline: no such song is open."},
        {"a text into nowhere", [&] { return vt_song_get_text(song, 0, nullptr); },
         "vt_song_get_text needs a place for the text."},
        {"a text into a record too short", [&] { return vt_song_get_text(song, 0, &shortText); },
         nullptr},
        {"a text that is not there", [&] { return vt_song_get_text(song, 3, &text); },
         "The song has no text 3."},
        {"a text of a closed song", [&] { return vt_song_get_text(closed, 0, &text); },
         "vt_song_get_text: no such song is open."},
        {"open live without a place for the handle",
         [&] { return vt_song_open_live(synth, nullptr); },
         "A song needs a place for its handle."},
        {"open live on an ended synth", [&] { return vt_song_open_live(ended, &unwritten); },
         "This synth is not running."},
        {"send to the song of a file", [&] { return send(song, 0, {0x90, 60, 100}); },
         "vt_song_send: the song plays a file; messages go to a live song (vt_song_open_live).",
         VT_ERROR_STATE},
        {"seek a live song", [&] { return vt_seek(live, 0); },
         "vt_seek: a live song plays on from where it is.", VT_ERROR_STATE},
        {"loop a live song", [&] { return vt_song_set_loop(live, 0, 100); }, nullptr,
         VT_ERROR_STATE},
        {"the timeline of a live song", [&] { return vt_song_set_timeline(live, 1); },
         "vt_song_set_timeline: a live song has no file.", VT_ERROR_STATE},
        {"send no bytes", [&] { return vt_song_send(live, 0, nullptr, 3); },
         "vt_song_send needs the bytes of a message."},
        {"send an empty message", [&] { return vt_song_send(live, 0, noteOn, 0); }, nullptr},
        {"send before the next render", [&] { return vt_song_send(live, -1, noteOn, 3); },
         "vt_song_send: the frame offset -1 is out of range."},
        {"send beyond the song's time", [&] { return vt_song_send(live, INT32_MAX, noteOn, 3); },
         nullptr},
        {"send a data byte first", [&] { return send(live, 0, {60, 100}); },
         "vt_song_send: byte 0 (0x3C) is a data byte where a status byte belongs."},
        {"send a status byte among the data", [&] { return send(live, 0, {0x90, 60, 0x80}); },
         "vt_song_send: byte 2 (0x80) is a status byte where a data byte belongs."},
        {"send a message cut short", [&] { return send(live, 0, {0xE0, 0}); },
         "vt_song_send: the message of status 0xE0 is cut short."},
        {"send an unended system exclusive message", [&] { return send(live, 0, {0xF0, 0x7E}); },
         "vt_song_send: a system exclusive message without its closing 0xF7."},
        {"send to a closed song", [&] { return send(closed, 0, {0x90, 60, 100}); },
         "vt_song_send: no such song is open."},
        {"the latency of a closed song", [&] { return vt_song_latency(closed); },
         "vt_song_latency: no such song is open."},
        {"defaults into nowhere", [&] { return vt_fill_default_settings(nullptr, 200); },
         "vt_fill_default_settings needs settings."},
    };
    // Each call must return its status, and where a text is given the error text must match it.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.status) << c.name;
        if (c.text) {
            EXPECT_EQ(errorText(), c.text) << c.name;
        }
    }
    EXPECT_EQ(unwritten, reinterpret_cast<vt_song*>(1));
    // vt_song_text gives a null pointer for a closed song and for a text that is not there, and
    // the last failure leaves its text.
    EXPECT_EQ(vt_song_text(closed, 0), nullptr);
    EXPECT_EQ(vt_song_text(song, 1000), nullptr);
    EXPECT_EQ(errorText(), "The song has no text 1000.");

    // What is still there goes on.
    EXPECT_EQ(vt_render(song, frames, 100), 100);
    // The failed calls above did not move the song, so 100 rendered frames put it at frame 100.
    EXPECT_EQ(vt_song_position(song), 100);
    EXPECT_EQ(vt_end(synth), VT_OK);
    // Ending the synth closes its songs, so rendering the same handle now fails and returns the
    // error code in place of a frame count.
    EXPECT_EQ(vt_render(song, frames, 100), VT_ERROR_ARGUMENT);
}

}  // namespace
