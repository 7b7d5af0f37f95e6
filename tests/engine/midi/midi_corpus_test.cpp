// Real files from tests/data/midi (see its LICENSE.md), read from start to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/config/file_search.h"
#include "engine/control/control_interface.h"
#include "engine/midi/midi_reader.h"
#include "tests/support/capture_interface.h"
#include "tests/support/midi_file_builder.h"

namespace {

struct Loaded {
    bool ok = false;
    std::vector<SongEvent> events;
    int32_t total = -1;
};

class MidiCorpusTest : public ::testing::Test {
protected:
    Loaded load(const std::string& name) {
        std::string path = std::string(TEST_DATA_DIR) + "/midi/" + name;
        FILE* stream = std::fopen(path.c_str(), "rb");
        EXPECT_NE(stream, nullptr) << path;
        Loaded result;
        if (!stream) return result;
        int32_t count = -1;
        NeededSlots needed;
        SongReading reading{capture, name.c_str(), registers, 44100, settings, configuration,
                            needed};
        SongEvent* events = load_song_events(reading, stream, &count, &result.total);
        std::fclose(stream);
        result.ok = events != nullptr;
        if (events) result.events.assign(events, events + count);
        std::free(events);
        return result;
    }

    // Times and note numbers of the notes that start sounding.
    static std::vector<std::pair<int32_t, int>> sounding_notes(const Loaded& song, int channel) {
        std::vector<std::pair<int32_t, int>> notes;
        for (const SongEvent& e : song.events)
            if (e.kind == NoteOn && e.b > 0 && e.channel == channel) notes.push_back({e.time, e.a});
        return notes;
    }

    CaptureInterface capture;
    Configuration configuration;
    SynthSettings settings;
    MidiRegisters registers;  // carried from one file to the next, as in a play list
};

TEST_F(MidiCorpusTest, GoodFilesEndInEndOfSongWithTimesThatNeverDecrease) {
    for (const char* name :
         {"test-2-tracks-type-0.mid", "test-2-tracks-type-1.mid", "test-2-tracks-type-2.mid",
          "test-running-status-metaevent.mid", "test-running-status-sysex.mid",
          "test-vlq-4-byte.mid", "test-corrupt-file-extra-byte.mid",
          "test-corrupt-file-missing-byte.mid", "test-control-00-20-bank-select.mid",
          "test-rpn-00-00-pitch-bend-range.mid", "test-illegal-message-all.mid",
          "test-karaoke-kar.mid", "test-empty.mid"}) {
        SCOPED_TRACE(name);
        Loaded song = load(name);
        ASSERT_TRUE(song.ok);
        ASSERT_GE(song.events.size(), 2u);
        EXPECT_EQ(song.events.front(), (SongEvent{0, 0, NoEvent, 0, 0}));
        EXPECT_EQ(song.events.back(), (SongEvent{song.total, 0, EndOfSong, 0, 0}));
        for (size_t i = 1; i < song.events.size(); ++i)
            EXPECT_LE(song.events[i - 1].time, song.events[i].time) << "record " << i;
    }
}

TEST_F(MidiCorpusTest, BadFilesGiveTheirMessageAndNothingToPlay) {
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"test-empty-file.mid", "test-empty-file.mid: Not a MIDI file!"},
        {"test-not-a-midi-file.mid", "test-not-a-midi-file.mid: Not a MIDI file!"},
        {"test-non-midi-track.mid", "test-non-midi-track.mid: Corrupt MIDI file."},
    };
    for (const auto& c : cases) {
        capture.messages.clear();
        EXPECT_FALSE(load(c.name).ok) << c.name;
        ASSERT_FALSE(capture.messages.empty()) << c.name;
        EXPECT_EQ(capture.messages.back().text, c.message);
    }
}

TEST_F(MidiCorpusTest, EveryWayOfWritingTheScalePlaysTheSameScale) {
    Loaded scale = load("test-2-tracks-type-0.mid");
    const std::vector<std::pair<int32_t, int>> notes = {
        {0, 60},      {22049, 62},  {44099, 64},  {66149, 65},
        {88199, 67},  {110249, 69}, {132299, 71}, {154349, 72}};
    EXPECT_EQ(sounding_notes(scale, 0), notes);
    EXPECT_EQ(scale.total, 176399);

    // Identical records: numbers of every length and a last track cut or padded by a byte.
    for (const char* name : {"test-vlq-4-byte.mid", "test-corrupt-file-extra-byte.mid",
                             "test-corrupt-file-missing-byte.mid"})
        EXPECT_EQ(load(name).events, scale.events) << name;
    // Running status across meta events and sysex, notes ended by velocity 0.
    for (const char* name :
         {"test-running-status-metaevent.mid", "test-running-status-sysex.mid"}) {
        Loaded song = load(name);
        EXPECT_EQ(sounding_notes(song, 0), notes) << name;
        EXPECT_EQ(song.total, scale.total) << name;
    }
}

TEST_F(MidiCorpusTest, TracksAreMergedInFormatOneAndChainedInFormatTwo) {
    Loaded first = load("test-2-tracks-type-1.mid");
    Loaded second = load("test-2-tracks-type-2.mid");
    std::vector<std::pair<int32_t, int>> scale =
        sounding_notes(load("test-2-tracks-type-0.mid"), 0);
    EXPECT_EQ(sounding_notes(first, 0), scale);
    EXPECT_EQ(sounding_notes(second, 0), scale);

    std::vector<std::pair<int32_t, int>> merged = sounding_notes(first, 1);
    std::vector<std::pair<int32_t, int>> chained = sounding_notes(second, 1);
    ASSERT_EQ(merged.size(), 8u);
    ASSERT_EQ(chained.size(), 8u);
    EXPECT_EQ(merged.front().first, 0);
    EXPECT_GT(chained.front().first, scale.back().first);
    for (size_t i = 0; i < merged.size(); ++i)
        EXPECT_EQ(chained[i].second, merged[i].second) << i;
}

TEST_F(MidiCorpusTest, ControllersAndMessagesOfRealFiles) {
    Loaded banks = load("test-control-00-20-bank-select.mid");
    EXPECT_TRUE(capture.has("Tone bank 120 is undefined"));
    EXPECT_TRUE(capture.has("Tone bank 121 is undefined"));
    for (const SongEvent& e : banks.events) EXPECT_NE(e.kind, BankSelect);

    Loaded ranges = load("test-rpn-00-00-pitch-bend-range.mid");
    std::vector<int> semitones;
    for (const SongEvent& e : ranges.events)
        if (e.kind == PitchSensitivity) semitones.push_back(e.a);
    EXPECT_EQ(semitones, (std::vector<int>{2, 0, 12, 24, 36, 2}));

    capture.messages.clear();
    Loaded illegal = load("test-illegal-message-all.mid");
    EXPECT_TRUE(illegal.ok);
    EXPECT_TRUE(capture.contains("*** Can't happen: status 0x07, channel 0x0"));

    capture.messages.clear();
    EXPECT_TRUE(load("test-karaoke-kar.mid").ok);
    EXPECT_TRUE(capture.has("Track name: Karaoke .KAR Test"));
    EXPECT_TRUE(capture.has("Text: \\Ma"));
}

}  // namespace
