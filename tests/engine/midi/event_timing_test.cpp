/*
 * Checks the step that turns a song's linked list of tick-timed events into an array timed in
 * output frames, along with the tick-length calculation behind it. The fixture builds the list
 * from a vector, runs the preparation at 44100 Hz against its own capture, settings, configuration
 * and needed-slot sets, then copies the result out and frees it. Within one test those members
 * persist across calls, so settings changed for one case stay in force until set again, and marked
 * slots add up. The tests cover fixed-point carry, cutting silence before the first note, tempo
 * changes, clamping of very long songs, dropping program and bank changes that change nothing, and
 * which patch slots notes mark.
 */
#include "engine/midi/event_timing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/config/checked_alloc.h"
#include "tests/support/capture_interface.h"
#include "tests/support/midi_file_builder.h"

namespace {

// Fields run time, channel, type, a, b. This head node on channel 0 begins every list, and a quiet
// channel 0 drops it.
constexpr SongEvent Head = {0, 0, NoEvent, 0, 0};

// The closing event the preparation appends, at the time of the last kept event.
SongEvent end_of_song(int32_t time) { return {time, 0, EndOfSong, 0, 0}; }

// A Tempo node carries its three bytes in a, b and channel.
SongEvent tempo_at(int32_t tick, int32_t tempo) {
    // For 500000 (0x07A120) this gives a = 0x07, b = 0xA1 and channel = 0x20.
    return {tick, uint8_t(tempo & 0xFF), Tempo, uint8_t(tempo >> 16), uint8_t(tempo >> 8)};
}

struct Prepared {
    std::vector<SongEvent> events;
    // Stays -1 unless the preparation writes the song's total length.
    int32_t total = -1;
};

class EventTimingTest : public ::testing::Test {
protected:
    // Runs the preparation at 44100 Hz on a list holding `nodes` in this order (the head
    // included).
    Prepared prepare(const std::vector<SongEvent>& nodes, int32_t division = 480) {
        SongEventNode* head = nullptr;
        // Walks the nodes backwards, pushing each onto the front, so the finished list starts with
        // nodes[0].
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            auto* node = static_cast<SongEventNode*>(checked_alloc(capture, sizeof(SongEventNode)));
            *node = {*it, head};
            head = node;
        }
        Prepared result;
        // Filled by the preparation with the length of the returned array.
        int32_t count = -1;
        SongReading reading{capture, "song.mid", registers, 44100, settings, configuration, needed};
        SongEvent* events = prepare_song_events(reading, head, int32_t(nodes.size()), division,
                                                &count, &result.total);
        // Copies the events before the array is released with std::free.
        result.events.assign(events, events + count);
        std::free(events);
        return result;
    }
    // Counts every slot marked as needed, across all 128 tone banks and drum sets.
    int32_t marked() const {
        size_t count = 0;
        for (int b = 0; b < 128; ++b) count += needed.tone[b].count() + needed.drum[b].count();
        return int32_t(count);
    }

    CaptureInterface capture;
    Configuration configuration;
    // Aliases into the configuration's tables, so a test can define a bank or drum set before
    // preparing.
    PatchBank** toneBanks = configuration.toneBanks;
    PatchBank** drumSets = configuration.drumSets;
    SynthSettings settings;
    MidiRegisters registers;
    NeededSlots needed;
};

// Each case gives the frames per tick as 16.16 fixed point. At 44100 Hz, 500000 microseconds per
// quarter and 480 ticks, the exact step is 45.9375, but whole × 65536 + fraction comes to 3010559.
// In the last case the step passes 32 bits and is held at 32767 + 65535/65536, which is INT32_MAX.
TEST_F(EventTimingTest, TicksAreTimedWithTheTruncatedLongDoubleStep) {
    const struct {
        int32_t rate, tempo, division, whole, fraction;
    } cases[] = {
        {44100, 500000, 480, 45, 61439},     // 3010559, not 3010560
        {22050, 500000, 96, 114, 55295},     // 7526399, not 7526400
        {44100, 1000000, 480, 91, 57343},
        {8000, 500000, 96, 41, 43690},
        {44100, 0, 480, 0, 0},
        {44100, 0xFFFFFF, 1, 32767, 65535},  // beyond 32 bits: held at the largest step
    };
    for (const auto& c : cases) {
        TickLength tick = compute_samples_per_tick(capture, c.rate, c.tempo, c.division);
        EXPECT_EQ(tick.samples_per_tick, c.whole)
            << c.rate << " " << c.tempo << " " << c.division;
        EXPECT_EQ(tick.sample_fraction_per_tick, c.fraction) << c.rate << " " << c.tempo;
    }
    // Only the first call's message is checked: it reports the whole and fractional step at level
    // 3.
    EXPECT_EQ(capture.messages.front().text, "Samples per delta-t: 45 (correction 61439)");
    EXPECT_EQ(capture.messages.front().level, 3);
}

TEST_F(EventTimingTest, TimeBeforeTheFirstNoteIsCutAndFractionsCarryOver) {
    // The note at tick 960 moves to frame 0 and everything after it shifts by the same cut. The
    // volume event at tick 0, before the note, also lands on 0.
    Prepared song = prepare({Head,
                             {0, 0, MainVolume, 100, 0},
                             {960, 0, NoteOn, 60, 100},
                             {1440, 0, NoteOff, 60, 0},
                             {1920, 0, NoteOn, 62, 100}});
    // 480 x 45 = 21600 plus 480 x 61439 / 65536 = 449 (remainder 65056 carried), then 450.
    EXPECT_EQ(song.events, (std::vector<SongEvent>{Head,
                                                   {0, 0, MainVolume, 100, 0},
                                                   {0, 0, NoteOn, 60, 100},
                                                   {22049, 0, NoteOff, 60, 0},
                                                   {44099, 0, NoteOn, 62, 100},
                                                   end_of_song(44099)}));
    EXPECT_EQ(song.total, 44099);
}

// quietChannels is a bit mask: bit n silences channel n, so 0x2 silences channel 1 and 0x1
// silences channel 0.
TEST_F(EventTimingTest, TheFirstNoteStartsTheSong) {
    const struct {
        const char* name;
        uint32_t quietChannels;
        std::vector<SongEvent> nodes;
        std::vector<SongEvent> expected;
    } cases[] = {
        {"velocity 0 counts",
         0,
         {Head, {480, 0, NoteOn, 60, 0}, {960, 0, NoteOff, 60, 0}},
         {Head, {0, 0, NoteOn, 60, 0}, {22049, 0, NoteOff, 60, 0}, end_of_song(22049)}},
        {"a quiet channel's note does not count",
         0x2,
         {Head, {100, 1, NoteOn, 60, 1}, {480, 0, NoteOn, 60, 1}, {960, 0, NoteOff, 60, 0}},
         {Head, {0, 0, NoteOn, 60, 1}, {22049, 0, NoteOff, 60, 0}, end_of_song(22049)}},
        {"events after the note at the same tick", 0,
         {Head, {480, 0, NoteOn, 60, 1}, {480, 1, NoteOn, 64, 1}, {960, 1, NoteOff, 64, 0}},
         {Head, {0, 0, NoteOn, 60, 1}, {0, 1, NoteOn, 64, 1}, {22049, 1, NoteOff, 64, 0},
          end_of_song(22049)}},
        {"no note at all", 0,
         {Head, {480, 0, Pan, 1, 0}},
         {Head, {0, 0, Pan, 1, 0}, end_of_song(0)}},
        {"only the head", 0, {Head}, {Head, end_of_song(0)}},
        {"the head on a quiet channel", 0x1, {Head}, {end_of_song(0)}},
    };
    for (const auto& c : cases) {
        // Set on every case, because the fixture's settings otherwise carry over from the case
        // before.
        settings.quiet_channels = c.quietChannels;
        Prepared song = prepare(c.nodes);
        EXPECT_EQ(song.events, c.expected) << c.name;
        // The total always equals the end-of-song time, which is the last expected event.
        EXPECT_EQ(song.total, c.expected.back().time) << c.name;
    }
}

// The tempo node is consumed rather than kept, and the 480 ticks leading up to it are already
// timed at 1000000 microseconds per quarter.
TEST_F(EventTimingTest, ATempoEventTimesTheGapBeforeItAtTheNewTempo) {
    Prepared song = prepare({Head,
                             {0, 0, NoteOn, 60, 1},
                             tempo_at(480, 1000000),
                             {480, 0, NoteOff, 60, 0},
                             {960, 0, NoteOn, 62, 1}});
    // 91 + 57343/65536 frames per tick: 43680 + 419, then 43680 + 420.
    EXPECT_EQ(song.events, (std::vector<SongEvent>{Head,
                                                   {0, 0, NoteOn, 60, 1},
                                                   {44099, 0, NoteOff, 60, 0},
                                                   {88199, 0, NoteOn, 62, 1},
                                                   end_of_song(88199)}));
    // Every song starts again at 120 quarter notes per minute.
    Prepared next = prepare({Head, {0, 0, NoteOn, 60, 1}, {480, 0, NoteOff, 60, 0}});
    // 22049 is the 120-per-minute timing, so the earlier tempo change did not leak into this song.
    EXPECT_EQ(next.total, 22049);
}

// 100000 ticks are multiplied in 64 bits: 100000 × 3010559 / 65536 frames. The events at INT32_MAX
// ticks clamp to MaxSongFrames.
TEST_F(EventTimingTest, LongGapsStayExactAndFrameTimesStopAtTheLargest) {
    Prepared song = prepare({Head,
                             {0, 0, NoteOn, 60, 1},
                             {100000, 0, NoteOff, 60, 0},  // 100000 x 61439 overflows 32 bits
                             {INT32_MAX, 0, NoteOn, 61, 1},
                             {INT32_MAX, 0, NoteOff, 61, 0}});
    ASSERT_EQ(song.events.size(), 6u);
    EXPECT_EQ(song.events[2].time, int32_t(int64_t(100000) * 3010559 / 65536));
    // The song loop's position must still hold the two-second tail and a five-second skip.
    EXPECT_EQ(song.events[3].time, MaxSongFrames);
    EXPECT_EQ(song.events[4].time, MaxSongFrames);
    EXPECT_EQ(song.total, MaxSongFrames);
    // A cut song says so, with its length, and counts as played in part.
    EXPECT_TRUE(capture.contains("song.mid: the song lasts 621:"));
    EXPECT_TRUE(capture.contains("it is cut at 13:25:15, the longest a song can play at 44100 Hz"));
    // The cut also counts as one partly played song in the capture.
    EXPECT_EQ(capture.partlyPlayedSongs, 1);
}

// Tone bank 1 and drum set 2 are created, so only they are defined besides 0. An undefined bank
// falls back to 0. That drops the first bank select 9 and turns the second into an explicit
// BankSelect 0 after bank 1. Repeats and changes to the current program vanish.
TEST_F(EventTimingTest, ProgramAndBankChangesThatChangeNothingAreDropped) {
    toneBanks[1] = create_patch_bank(capture);
    drumSets[2] = create_patch_bank(capture);
    Prepared song = prepare({Head,
                             {0, 1, ProgramChange, 5, 0},
                             {0, 1, ProgramChange, 5, 0},  // same program again
                             {0, 2, ProgramChange, 0, 0},  // the default program
                             {0, 0, BankSelect, 9, 0},     // undefined: bank 0, already on it
                             {0, 0, BankSelect, 1, 0},
                             {0, 0, BankSelect, 9, 0},     // undefined: back to bank 0
                             {0, 9, ProgramChange, 0, 0},  // drum set 0, already on it
                             {0, 9, ProgramChange, 3, 0},  // undefined: drum set 0
                             {0, 9, ProgramChange, 2, 0},
                             {0, 9, ProgramChange, 2, 0},
                             {0, 9, BankSelect, 1, 0},     // never on a drum channel
                             {0, 15, BankSelect, 1, 0}});
    EXPECT_EQ(song.events, (std::vector<SongEvent>{Head,
                                                   {0, 1, ProgramChange, 5, 0},
                                                   {0, 0, BankSelect, 1, 0},
                                                   {0, 0, BankSelect, 0, 0},
                                                   {0, 9, ProgramChange, 2, 0},
                                                   end_of_song(0)}));
    // Only messages at level 1 or below are collected: one line per undefined bank or drum set
    // request.
    std::vector<std::string> summaries;
    for (const auto& m : capture.messages)
        if (m.level <= 1) summaries.push_back(m.text);
    EXPECT_EQ(summaries, (std::vector<std::string>{"Tone bank 9 is undefined",
                                                   "Tone bank 9 is undefined",
                                                   "Drum set 3 is undefined"}));
}

// Only notes mark slots. Channel 1's program change has no note, and channel 4 is quiet. That
// leaves tone 0/5, tone 0/0 (channel 2's default program), tone 1/9 and drum 0/36, four in all.
TEST_F(EventTimingTest, NotesMarkTheSlotsTheyNeedAndNothingElse) {
    toneBanks[1] = create_patch_bank(capture);
    settings.quiet_channels = 1u << 4;
    prepare({Head,
             {0, 0, ProgramChange, 5, 0},  {0, 0, NoteOn, 60, 1},
             {0, 1, ProgramChange, 7, 0},  // never plays
             {0, 2, NoteOn, 60, 1},        // program 0
             {0, 3, BankSelect, 1, 0},     {0, 3, ProgramChange, 9, 0}, {0, 3, NoteOn, 60, 1},
             {0, 4, ProgramChange, 11, 0}, {0, 4, NoteOn, 60, 1},  // quiet
             {0, 9, NoteOn, 36, 1}});
    EXPECT_TRUE(needed.tone[0][5]);
    EXPECT_TRUE(needed.tone[0][0]);
    EXPECT_TRUE(needed.tone[1][9]);
    EXPECT_TRUE(needed.drum[0][36]);
    EXPECT_EQ(marked(), 4);
}

// A system reset puts every channel back on its first program, tone bank and drum set, as the
// song loop does: the program change after it is kept and the notes mark what they will
// play. No quiet channel drops a reset or a master volume (they belong to no channel).
TEST_F(EventTimingTest, AResetStartsTheProgramsAndBanksAfreshAndNoQuietChannelDropsIt) {
    toneBanks[1] = create_patch_bank(capture);
    drumSets[2] = create_patch_bank(capture);
    // Only channel 0 is quiet, yet its reset and master volume survive while the head node is
    // dropped.
    settings.quiet_channels = 1u << 0;
    Prepared song = prepare({Head,
                             {0, 1, BankSelect, 1, 0},  {0, 1, ProgramChange, 5, 0},
                             {0, 9, ProgramChange, 2, 0},
                             {0, 0, SystemReset, ResetGs, 0},
                             {0, 1, ProgramChange, 5, 0},  // kept: the reset went back to 0
                             {0, 2, NoteOn, 60, 1},        // plays program 0 of bank 0
                             {0, 9, NoteOn, 36, 1},        // drum set 0
                             {0, 0, MasterVolume, 0, 64}});
    // The head, on quiet channel 0, is dropped.
    EXPECT_EQ(song.events, (std::vector<SongEvent>{{0, 1, BankSelect, 1, 0},
                                                   {0, 1, ProgramChange, 5, 0},
                                                   {0, 9, ProgramChange, 2, 0},
                                                   {0, 0, SystemReset, ResetGs, 0},
                                                   {0, 1, ProgramChange, 5, 0},
                                                   {0, 2, NoteOn, 60, 1},
                                                   {0, 9, NoteOn, 36, 1},
                                                   {0, 0, MasterVolume, 0, 64},
                                                   end_of_song(0)}));
    EXPECT_TRUE(needed.tone[0][0]);
    EXPECT_TRUE(needed.drum[0][36]);
    // The bank 1 and program 5 choices before the reset mark nothing, since no note plays under
    // them.
    EXPECT_EQ(marked(), 2);
}

TEST_F(EventTimingTest, WithADefaultInstrumentProgramsAreIgnored) {
    // A default program of -1 drops every program change, on tone and drum channels alike.
    settings.default_program = -1;
    Prepared song = prepare({Head, {0, 1, ProgramChange, 5, 0}, {0, 1, NoteOn, 60, 1},
                             {0, 9, ProgramChange, 0, 0}, {0, 9, NoteOn, 40, 1}});
    EXPECT_EQ(song.events, (std::vector<SongEvent>{Head, {0, 1, NoteOn, 60, 1},
                                                   {0, 9, NoteOn, 40, 1}, end_of_song(0)}));
    EXPECT_TRUE(needed.drum[0][40]);
    // Only drum 0/40 is marked. The tone note on channel 1 marks no slot in this setting.
    EXPECT_EQ(marked(), 1);
}

}  // namespace
