// The song loop on hand-made event arrays: block sizes, the two-second tail, the play commands
// and the replay of controllers before a new position. Commands are left in the run's pending
// command from inside the output's write, as the player window would leave them between blocks.
#include "engine/playback/song_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/control/control_interface.h"
#include "engine/synth/voice_state.h"
#include "tests/support/capture_interface.h"
#include "tests/support/engine_call.h"
#include "tests/support/recording_output.h"

namespace {

// The run is shared by every test in the file, so each play rebuilds the player through
// setUpRunPlayer before starting; pendingCommand is the atomic the loop polls between blocks, and
// the onWrite hooks below set it to inject a command.
EngineRun& run = test_run();
SongPlayer& player = run.player;
std::atomic<int32_t>& pendingCommand = run.pendingCommand;

constexpr int32_t Rate = 44100;
// The two seconds rendered after the song's end: 88200 frames at this rate.
constexpr int32_t Tail = 2 * Rate;

SongEvent event(int32_t time, uint8_t channel, uint8_t kind, uint8_t a = 0, uint8_t b = 0) {
    return SongEvent{time, channel, kind, a, b};
}

// A prepared array: the head, the given events, EndOfSong at `length`.
std::vector<SongEvent> song(int32_t length, std::vector<SongEvent> events = {}) {
    // The head event at time 0 comes first and EndOfSong last; the given events go between in the
    // order given, so callers list them by time.
    std::vector<SongEvent> list{event(0, 0, NoEvent)};
    list.insert(list.end(), events.begin(), events.end());
    list.push_back(event(length, 0, EndOfSong));
    return list;
}

// The run's player set up for its synth, output and interface (the test's).
void setUpRunPlayer() {
    setUpPlayer(player, run.synth, *run.currentOutputMode, *run.currentInterface);
}

// The song's length is the EndOfSong event's time, so the list must come from song().
int32_t play(std::vector<SongEvent>& list) {
    setUpRunPlayer();
    return playSong(player, list.data(), int32_t(list.size()), list.back().time);
}

long count(const std::vector<std::string>& calls, const std::string& call) {
    return std::count(calls.begin(), calls.end(), call);
}

// Each test gets its own capture and recording output at Rate.
class SongPlayerTest : public ::testing::Test {
protected:
    CaptureInterface capture;
    RecordingOutput output{Rate};
};

TEST_F(SongPlayerTest, WritesFullBlocksThenTheRestOfTheTailAtTheFlush) {
    // 10000 + 88200 = 98200 frames: 23 blocks of 4096 (94208), then 3992 written at the flush and
    // a drain; values hold two per frame, one for each side.
    auto list = song(10000);
    EXPECT_EQ(play(list), ResultSongEnd);
    ASSERT_EQ(output.totalFrames(), 10000 + Tail);
    for (size_t i = 0; i + 1 < output.writtenFrames.size(); ++i)
        EXPECT_EQ(output.writtenFrames[i], 4096);
    EXPECT_EQ(output.writtenFrames.back(), (10000 + Tail) % 4096);
    EXPECT_EQ(output.calls.back(), "drain");
    EXPECT_EQ(count(output.calls, "discard"), 0);
    EXPECT_EQ(output.values.size(), size_t(2 * (10000 + Tail)));
}

TEST_F(SongPlayerTest, AFlushAfterAWholeBlockOnlyDrains) {
    // Song plus tail come to exactly 102400 frames, 25 whole blocks, so the flush has nothing left
    // to write and the call before the drain is a full block.
    auto list = song(25 * 4096 - Tail);
    play(list);
    ASSERT_GE(output.calls.size(), 2u);
    EXPECT_EQ(output.calls[output.calls.size() - 2], "write 4096");
    EXPECT_EQ(output.calls.back(), "drain");
}

// An output that pauses the loop after every block gets the same blocks as one that does
// not: each continueSong goes on where the one before stopped, in the song and in its tail,
// and the calls between blocks (events, display) come in the same order.
TEST_F(SongPlayerTest, ALoopPausedAfterEveryBlockGoesOnWhereItStopped) {
    // 12388 frames of song plus the tail are 100588 frames: 24 full blocks and a flush of 2284.
    auto list = song(3 * 4096 + 100, {event(4000, 0, MainVolume, 90), event(4096, 1, Pan, 20),
                                      event(9000, 2, Sustain, 127)});
    play(list);
    std::vector<int32_t> blocks = output.writtenFrames;
    std::vector<std::string> shown = capture.displayCalls;
    ASSERT_EQ(blocks.size(), size_t((3 * 4096 + 100 + Tail) / 4096 + 1));

    output.writtenFrames.clear();
    capture.displayCalls.clear();
    // Every write asks the loop to pause, so continueSong returns ResultOutputFull after each full
    // block; the flush ends the song instead, hence one pause fewer than blocks. startSong reuses
    // the setup left by the play above.
    output.onWrite = [this](int) { output.pauseAfterBlock = true; };
    startSong(player, list.data(), list.back().time);
    int pauses = 0;
    int32_t result;
    while ((result = continueSong(player)) == ResultOutputFull) ++pauses;
    EXPECT_EQ(result, ResultSongEnd);
    EXPECT_EQ(pauses, int(blocks.size()) - 1);  // not after the flush
    EXPECT_EQ(output.writtenFrames, blocks);
    EXPECT_EQ(capture.displayCalls, shown);
}

TEST_F(SongPlayerTest, ReportsThePlayingTimeWithTheTailCountedTwice) {
    // 60 s of song plus the 2 s tail counted twice is reported as about 64 s.
    auto list = song(60 * Rate);
    play(list);
    EXPECT_TRUE(capture.has("Playing time: ~64 seconds"));
    EXPECT_TRUE(capture.has("Notes cut: 0"));
    EXPECT_TRUE(capture.has("Notes lost totally: 0"));
}

TEST_F(SongPlayerTest, HandlesEventsAtTheirFrameInListOrder) {
    auto list = song(20000, {event(0, 0, MainVolume, 100), event(0, 1, Pan, 30),
                             event(5000, 2, Expression, 40), event(5000, 2, Sustain, 127)});
    play(list);
    std::vector<std::string> shown;
    std::vector<int32_t> at;
    // Only the event displays are kept: entries starting with showCurrentTime and the reset are
    // dropped, and the positions are read at the same index.
    for (size_t i = 0; i < capture.displayCalls.size(); ++i)
        if (capture.displayCalls[i].rfind("showCurrentTime", 0) != 0 &&
            capture.displayCalls[i] != "reset") {
            shown.push_back(capture.displayCalls[i]);
            at.push_back(capture.displayPositions[i]);
        }
    EXPECT_EQ(shown, (std::vector<std::string>{"showVolume 0 100", "showPanning 1 30",
                                                "showExpression 2 40", "showSustain 2 127"}));
    EXPECT_EQ(at, (std::vector<int32_t>{0, 0, 5000, 5000}));
}

TEST_F(SongPlayerTest, SkipForwardNearTheEndEndsTheSongWithNext) {
    auto list = song(6 * Rate);
    output.onWrite = [](int writes) {
        if (writes == 30) pendingCommand = CommandSkipForward;  // 122880 + 5 s >= 6 s
    };
    // The skip lands past the 264600-frame end, so the loop returns CommandNext without playing
    // the tail, and only the 30 blocks already written count.
    EXPECT_EQ(play(list), CommandNext);
    EXPECT_EQ(count(output.calls, "discard"), 0);  // what the device queued plays out
    EXPECT_EQ(output.totalFrames(), 30 * 4096);
}

TEST_F(SongPlayerTest, SkipForwardJumpsFiveSeconds) {
    auto list = song(10 * Rate);
    output.onWrite = [](int writes) {
        if (writes == 1) pendingCommand = CommandSkipForward;
    };
    EXPECT_EQ(play(list), ResultSongEnd);
    // 4096 frames, then from 4096 + 220500 to the end and the tail.
    EXPECT_EQ(output.totalFrames(), 4096 + (10 * Rate - (4096 + 5 * Rate)) + Tail);
}

TEST_F(SongPlayerTest, PreviousInTheFirstSevenSecondsGoesToThePreviousFile) {
    auto list = song(10 * Rate);
    output.onWrite = [](int writes) {
        // 10 blocks are 40960 frames, under the seven seconds (308700 frames) within which
        // Previous means the previous file; two discards are made and the command is consumed.
        if (writes == 10) pendingCommand = CommandPrevious;
    };
    EXPECT_EQ(play(list), CommandPreviousFile);
    EXPECT_EQ(count(output.calls, "discard"), 2);
    EXPECT_EQ(pendingCommand, CommandNone);
}

TEST_F(SongPlayerTest, PreviousLaterRestartsTheSong) {
    auto list = song(10 * Rate);
    output.onWrite = [](int writes) {
        if (writes == 80) pendingCommand = CommandPrevious;  // 327680 frames > 7 s
    };
    EXPECT_EQ(play(list), ResultSongEnd);
    EXPECT_EQ(count(output.calls, "discard"), 2);  // Previous, then Restart
    // 80 blocks before the restart, then the whole 441000-frame song and its tail; the reported
    // time is 10 s plus the 2 s tail counted twice.
    EXPECT_EQ(output.totalFrames(), 80 * 4096 + 10 * Rate + Tail);
    EXPECT_TRUE(capture.has("Playing time: ~14 seconds"));
}

TEST_F(SongPlayerTest, SkipBackwardInTheFirstFiveSecondsRestartsWithoutDiscarding) {
    auto list = song(10 * Rate);
    output.onWrite = [](int writes) {
        // 40960 frames lie within the first five seconds (220500), so SkipBackward restarts from 0
        // with no discard and the 10 blocks written stay in the total.
        if (writes == 10) pendingCommand = CommandSkipBackward;
    };
    EXPECT_EQ(play(list), ResultSongEnd);
    EXPECT_EQ(count(output.calls, "discard"), 0);
    EXPECT_EQ(output.totalFrames(), 10 * 4096 + 10 * Rate + Tail);
}

TEST_F(SongPlayerTest, StopEndsTheSongAtOnceAfterDiscarding) {
    auto list = song(10 * Rate);
    output.onWrite = [](int writes) {
        // Stop discards what the device queued and returns CommandStop at once, without the tail,
        // so only the 3 blocks written count.
        if (writes == 3) pendingCommand = CommandStop;
    };
    EXPECT_EQ(play(list), CommandStop);
    EXPECT_EQ(output.calls.back(), "discard");
    EXPECT_EQ(output.totalFrames(), 3 * 4096);
}

TEST_F(SongPlayerTest, AStopInTheTailIsConsumedAndTheSongEnds) {
    // The song is 8192 frames, so the third write (up to 12288) falls in the tail; the Stop there
    // still discards once, but the loop reports ResultSongEnd and drains.
    auto list = song(2 * 4096);
    output.onWrite = [](int writes) {
        if (writes == 3) pendingCommand = CommandStop;
    };
    EXPECT_EQ(play(list), ResultSongEnd);
    EXPECT_EQ(count(output.calls, "discard"), 1);
    EXPECT_EQ(pendingCommand, CommandNone);
    EXPECT_EQ(output.calls.back(), "drain");
}

TEST_F(SongPlayerTest, AJumpReplaysTheControllersBeforeTheNewPosition) {
    // Bit 9 makes channel 9 a drum channel, where the program change at 1500 lands in the bank, as
    // drumBank checks.
    run.synth.settings.drum_channels = 1u << 9;
    auto list = song(10 * Rate, {
        event(0, 0, ProgramChange, 5),     event(1000, 0, MainVolume, 80),
        event(1500, 9, ProgramChange, 7),  event(2000, 0, Pan, 20),
        event(3000, 0, PitchWheel, 0, 0x50), event(4000, 0, PitchSensitivity, 12),
        event(5000, 0, BankSelect, 3),     event(6000, 0, Sustain, 127),
        event(7000, 0, Expression, 60),    event(6 * Rate, 0, MainVolume, 10),
    });
    ChannelState seen{};
    int32_t drumBank = -1;
    // The skip after block 1 jumps from 4096 to 224596; the state is read during block 2, before
    // the volume change at 264600, so volume stays 80 from the replay.
    output.onWrite = [&](int writes) {
        if (writes == 1) pendingCommand = CommandSkipForward;
        if (writes == 2) {
            seen = player.synthesis.channels[0];
            drumBank = player.synthesis.channels[9].bank;
        }
    };
    play(list);
    EXPECT_EQ(seen.program, 5);
    EXPECT_EQ(seen.volume, 80);
    EXPECT_EQ(seen.pan, 20);
    // The wheel event's second byte is the high seven bits: 0x50 * 128 with a low byte of 0.
    EXPECT_EQ(seen.pitchWheel, 0x50 * 128);
    EXPECT_EQ(seen.bendRange, 12);
    EXPECT_EQ(seen.bank, 3);
    EXPECT_EQ(seen.sustain, 127);
    EXPECT_EQ(seen.expression, 60);
    EXPECT_EQ(drumBank, 7);
    // The last event before the new position is handled again, at that position.
    auto it = std::find(capture.displayCalls.rbegin(), capture.displayCalls.rend(),
                        "showExpression 0 60");
    ASSERT_NE(it, capture.displayCalls.rend());
    EXPECT_EQ(capture.displayPositions[capture.displayCalls.rend() - it - 1], 4096 + 5 * Rate);
    EXPECT_EQ(count(capture.displayCalls, "showExpression 0 60"), 1);  // 7000 lay ahead at 4096
}

TEST_F(SongPlayerTest, AJumpPastTheLastEventLandsOnTheEnd) {
    auto list = song(3 * Rate);
    // The player is set up by hand so seekTo runs outside the loop; 4 s lies past the 3 s end, so
    // the position stops at the song's length with EndOfSong next.
    setUpRunPlayer();
    player.songEvents = list.data();
    player.songLength = list.back().time;
    seekTo(player, 0);
    seekTo(player, 4 * Rate);
    EXPECT_EQ(player.songPosition, 3 * Rate);
    EXPECT_EQ(player.nextEvent->kind, EndOfSong);
}

}  // namespace
