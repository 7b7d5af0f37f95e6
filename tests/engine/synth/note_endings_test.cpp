// How notes end in a playing song: a controller reset that lifts the sustain pedal lets go of
// the notes the pedal held, and a killed voice fades out smoothly however closely the next
// event follows. Songs are hand-made event arrays played by the song loop, with a looping sine
// without envelope on program 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/playback/song_player.h"
#include "tests/engine/synth/synth_test_support.h"
#include "tests/support/capture_interface.h"
#include "tests/support/recording_output.h"

using namespace synth_test;

namespace {
SynthesisState& synthesis = state();
}  // namespace

namespace {

constexpr int32_t Period = 100;  // frames of one sine cycle, played at note 69
constexpr int32_t Cycles = 10;

SongEvent event(int32_t time, uint8_t kind, uint8_t a = 0, uint8_t b = 0) {
    return SongEvent{time, 0, kind, a, b};
}

// A sine of Cycles whole periods, looped whole; released, it plays to the end of its data.
std::vector<int16_t> sine() {
    std::vector<int16_t> values;
    for (int32_t i = 0; i < Period * Cycles; ++i)
        values.push_back(int16_t(std::lround(16000 * std::sin(2 * M_PI * i / Period))));
    return values;
}

class NoteEndingsTest : public ::testing::Test {
protected:
    NoteEndingsTest() : sample(sine()), instrument({sample.record}) {
        instrument.records[0].modes = ModeLoop;
        instrument.records[0].loopStart = 0;
        instrument.records[0].loopEnd = sample.record.dataLength;
        toneSlot(0, 0) = &instrument.record;
    }
    ~NoteEndingsTest() override { toneSlot(0, 0) = nullptr; }

    // Plays the events on channel 0 (list head and EndOfSong added) and returns the left side
    // of every frame as mixed.
    std::vector<int32_t> play(std::vector<SongEvent> events, int32_t length) {
        std::vector<SongEvent> list{event(0, NoEvent)};
        list.insert(list.end(), events.begin(), events.end());
        list.push_back(event(length, EndOfSong));
        SongPlayer& player = test_run().player;
        setUpPlayer(player, test_run().synth, output, capture);
        playSong(player, list.data(), int32_t(list.size()), length);
        std::vector<int32_t> left;
        for (size_t i = 0; i < output.values.size(); i += 2) left.push_back(output.values[i]);
        return left;
    }

    CaptureInterface capture;
    RecordingOutput output;
    Sample sample;
    Instrument instrument;
};

bool silentFrom(const std::vector<int32_t>& values, size_t from) {
    return std::all_of(values.begin() + from, values.end(), [](int32_t v) { return v == 0; });
}

int32_t largestStep(const std::vector<int32_t>& values, size_t from, size_t to) {
    int32_t largest = 0;
    for (size_t i = from; i + 1 < to; ++i)
        largest = std::max(largest, std::abs(values[i + 1] - values[i]));
    return largest;
}

}  // namespace

// A sustained note whose pedal a controller reset lifts is released then and ends with its
// data (at most one loop's length later); a key still held at the reset is not released by it.
TEST_F(NoteEndingsTest, ResetOfTheControllersUnderThePedalReleasesTheSustainedNotes) {
    struct Case {
        const char* name;
        int32_t noteOff;
        int32_t reset;
    };
    const Case cases[] = {{"released under the pedal, then reset", 1000, 5000},
                          {"reset while the key is held, then released", 5000, 1000}};
    for (const Case& c : cases) {
        output.values.clear();
        std::vector<SongEvent> events = {event(0, Sustain, 127), event(0, NoteOn, 69, 100)};
        events.push_back(event(c.noteOff, NoteOff, 69));
        events.push_back(event(c.reset, ResetControllers));
        std::stable_sort(events.begin(), events.end(),
                         [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
        std::vector<int32_t> left = play(events, 20000);
        ASSERT_GT(left.size(), 20000u) << c.name;
        EXPECT_NE(left[4900 - Period / 4], 0) << c.name << ": sounding until then";
        EXPECT_TRUE(silentFrom(left, 5000 + Period * Cycles)) << c.name;
    }
}

// Struck again, or silenced by "all sounds off", a note fades out over 20 frames even when the
// next event comes two frames later: no step between neighbouring values is much larger than
// the steady note's own.
TEST_F(NoteEndingsTest, KilledVoiceFadesOutAcrossCloselyFollowingEvents) {
    // The kill comes at the top of a cycle, where a cut would step the furthest.
    constexpr int32_t Kill = 20 * Period + Period / 4;
    struct Case {
        const char* name;
        SongEvent kill;
    };
    const Case cases[] = {{"struck again", event(Kill, NoteOn, 69, 100)},
                          {"all sounds off", event(Kill, AllSoundsOff)}};
    for (const Case& c : cases) {
        output.values.clear();
        // The volume stays as it is; the event only ends the stretch.
        std::vector<int32_t> left = play(
            {event(0, NoteOn, 69, 100), c.kill, event(Kill + 2, MainVolume, 90)}, Kill + 4000);
        int32_t steady = largestStep(left, Period, Kill);
        ASSERT_GT(steady, 0) << c.name;
        EXPECT_LE(largestStep(left, Kill - 1, Kill + 40), 3 * steady) << c.name;
    }
}
