// The player driving the real engine: a song on the dummy audio device with pause, resume,
// skip, stop and a second play, and a burst of random commands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/control/control_interface.h"
#include "engine/playback/song_player.h"
#include "output/dart_mode.h"
#include "player/command_dispatcher.h"
#include "player/notifier_thread.h"
#include "player/play_control.h"
#include "player/player_settings.h"
#include "player/player_thread.h"
#include "tests/player/support/player_test_support.h"

namespace {

int32_t position() { return std::atomic_ref<int32_t>(songState.songPosition).load(); }

class PlaybackTest : public PlayerBench {
protected:
    // Items 400 to 407 without Prev and Next, which follow the list while nothing plays.
    std::string stoppedItems() {
        std::string items = playerItems();
        return items.substr(0, 4) + items.substr(6);
    }

    // Pauses the device and checks that the full ring then holds the engine back: a paused
    // device plays nothing.
    void pauseAndExpectTheEngineHeldBack() {
        send(CmdPause);
        EXPECT_EQ(devicePaused, 1);
        wait_for([] { return false; }, 300);
        int32_t paused = position();
        wait_for([] { return false; }, 1000);
        EXPECT_LE(position() - paused, 2 * 4096);
    }
};

TEST_F(PlaybackTest, SongOnTheAudioDevicePausesResumesSkipsStopsAndPlaysAgain) {
    Watchdog watchdog(90, "playing a song on the audio device");
    constexpr int32_t rate = 44100;
    player_settings.buffers = 8;  // a short ring: a stop plays out at most 8 blocks
    apply_dart_tuning();
    set_current_file_name(writeSong("song.mid", 60).c_str());

    send(CmdPlay);
    ASSERT_TRUE(wait_for([] { return dartDeviceId != 0 && position() > rate / 2; }, 10000));
    EXPECT_EQ(playerItems(), "-+++-+++");

    pauseAndExpectTheEngineHeldBack();

    send(CmdPause);
    EXPECT_EQ(devicePaused, 0);
    int32_t resumed = position();
    EXPECT_TRUE(wait_for([&] { return position() > resumed + rate / 2; }, 3000));

    // Five seconds forward.
    int32_t before = position();
    send(CmdSkipForward);
    ASSERT_TRUE(wait_for([] { return pendingCommand == CommandNone; }, 3000));
    EXPECT_GE(position(), before + 5 * rate);
    EXPECT_LT(position(), before + 7 * rate);

    send(CmdStop);
    EXPECT_EQ(enginePlaying, 0);
    EXPECT_EQ(dartDeviceId, 0);
    EXPECT_EQ(playerItems(), "+-------");
    int32_t stoppedAt = position();
    wait_for([] { return false; }, 300);
    EXPECT_EQ(position(), stoppedAt);

    // A fresh list starts from the beginning.
    send(CmdPlay);
    ASSERT_TRUE(wait_for([] { return dartDeviceId != 0 && position() > 0 && position() < 3 * rate; },
                         10000));
    EXPECT_EQ(playerItems(), "-+++-+++");
    send(CmdStop);
    EXPECT_EQ(playerItems(), "+-------");
    EXPECT_EQ(handledCount(CmdSongFinished), 0);
}

TEST_F(PlaybackTest, FirstPauseOfAListStoppedWhilePausedPauses) {
    Watchdog watchdog(60, "a stop while paused, then play and pause");
    constexpr int32_t rate = 44100;
    player_settings.buffers = 8;
    apply_dart_tuning();
    set_current_file_name(writeSong("song.mid", 60).c_str());
    auto playing = [] { return dartDeviceId != 0 && position() > rate / 2; };

    send(CmdPlay);
    ASSERT_TRUE(wait_for(playing, 10000));
    send(CmdPause);
    send(CmdStop);
    EXPECT_EQ(dartDeviceId, 0);

    send(CmdPlay);
    ASSERT_TRUE(wait_for(playing, 10000));
    pauseAndExpectTheEngineHeldBack();
    send(CmdStop);
}

TEST_F(PlaybackTest, RandomBurstOfCommandsNeitherDeadlocksNorCrashes) {
    Watchdog watchdog(100, "200 random Play, Stop and Next commands");
    player_settings.output = 'r';  // raw samples to a file: as fast as the machine renders
    std::snprintf(player_settings.outputFile, OutputFileSize, "%s", folder_.file("out.raw").c_str());
    std::string song = writeSong("short.mid", 0.5);
    set_current_file_name(song.c_str());

    std::mt19937 random(20240601);
    const int32_t commands[] = {CmdPlay, CmdPlay, CmdStop, CmdNext, CmdModeDefault,
                                CmdModeLoadOnNew, CmdModePlaylist};
    auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < 200; ++round) {
        int32_t id = commands[std::uniform_int_distribution<int>(0, 6)(random)];
        if (random() % 4 == 0) {
            dispatcher().post(id);
        } else {
            send(id);
            // (Play may still wait for a queued 410 that ends a list which ended by itself.)
            if (id == CmdStop) {
                ASSERT_EQ(enginePlaying, 0) << "round " << round;
                ASSERT_EQ(stoppedItems(), "+-----") << "round " << round;
            }
        }
        if (random() % 3 == 0) wait_for([] { return false; }, int(random() % 20));
    }
    wait_for([] { return false; }, 50);
    send(CmdStop);
    EXPECT_EQ(enginePlaying, 0);
    EXPECT_EQ(stoppedItems(), "+-----");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(80));

    // Still in working order: a song played to its end gives 410 and its samples.
    send(CmdModeDefault);
    std::filesystem::remove(folder_.file("out.raw"));
    pendingCommand = CommandNone;  // a Next given while idle would end the next list at once
    int finished = handledCount(CmdSongFinished);
    send(CmdPlay);
    EXPECT_TRUE(wait_for([&] { return handledCount(CmdSongFinished) == finished + 1; }, 20000));
    EXPECT_EQ(stoppedItems(), "+-----");
    // 0.5 s of song and a 2 s tail, 8-bit mu-law stereo.
    EXPECT_GE(std::filesystem::file_size(folder_.file("out.raw")), uintmax_t(2 * 44100 * 2));
}

}  // namespace
