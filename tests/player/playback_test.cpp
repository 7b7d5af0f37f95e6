// The player driving the real engine: a song on the dummy audio device with pause, resume,
// skip, stop and a second play, and a burst of random commands.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "engine/control/control_interface.h"
#include "player/command_dispatcher.h"
#include "player/engine_link.h"
#include "player/song_view.h"
#include "player/notifier_thread.h"
#include "player/play_control.h"
#include "player/player_engine.h"
#include "player/player_settings.h"
#include "player/player_thread.h"
#include "tests/player/support/player_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

int32_t position() {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(player_engine().songPosition)).load();
}

double heardSeconds() {
    SongClock clock = song_clock();
    return double(clock.heardFrames) / clock.rate;
}

// What the disk audio driver wrote of the device's 16-bit stereo sound at 44100 Hz.
class DeviceFile {
public:
    explicit DeviceFile(std::string path) : path_(std::move(path)) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");  // at the pace of a sound card
    }
    size_t size() const {
        std::error_code error;
        auto bytes = std::filesystem::file_size(path_, error);
        return error ? 0 : size_t(bytes);
    }
    // Seconds of sound (anything but silence) written after byte `from`.
    double soundAfter(size_t from) const {
        std::string bytes = read_file(path_);
        size_t last = 0;
        for (size_t at = from & ~size_t(3); at + 1 < bytes.size(); at += 2)
            if (bytes[at] != 0 || bytes[at + 1] != 0) last = at + 2;
        return last > from ? double(last - from) / (4 * 44100) : 0;
    }
    // The loudest value among the last `seconds` written.
    int peak(double seconds) const {
        std::string bytes = read_file(path_);
        size_t span = size_t(seconds * 4 * 44100) & ~size_t(3);
        int loudest = 0;
        for (size_t at = bytes.size() > span ? (bytes.size() - span) & ~size_t(1) : 0; at + 1 < bytes.size(); at += 2)
            loudest = std::max(loudest, std::abs(int(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8))));
        return loudest;
    }

private:
    std::string path_;
};

class PlaybackTest : public PlayerBench {
protected:
    // Plays `song` with the tone on the disk driver until a second of it has been heard.
    void playTone(const std::string& song) {
        write_tone_configuration(folder_);
        set_current_file_name(song.c_str());
        send(CmdPlay);
        ASSERT_TRUE(wait_for([] { return song_clock().entryId != 0 && heardSeconds() > 1; }, 10000));
    }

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
    ASSERT_TRUE(wait_for(
        [] { return player_engine().dartMode.deviceId != 0 && position() > rate / 2; }, 10000));
    EXPECT_EQ(playerItems(), "-+++-+++");

    pauseAndExpectTheEngineHeldBack();

    send(CmdPause);
    EXPECT_EQ(devicePaused, 0);
    int32_t resumed = position();
    EXPECT_TRUE(wait_for([&] { return position() > resumed + rate / 2; }, 3000));

    // Five seconds forward, from what is heard (a little behind what has been rendered).
    int64_t heard = song_clock().heardFrames;
    int32_t before = position();
    send(CmdSkipForward);
    ASSERT_TRUE(wait_for([] { return player_engine().pendingCommand == CommandNone; }, 3000));
    EXPECT_GE(position(), heard + 5 * rate);
    EXPECT_LT(position(), before + 7 * rate);

    send(CmdStop);
    EXPECT_EQ(enginePlaying, 0);
    EXPECT_EQ(player_engine().dartMode.deviceId, 0);
    EXPECT_EQ(playerItems(), "+-------");
    int32_t stoppedAt = position();
    wait_for([] { return false; }, 300);
    EXPECT_EQ(position(), stoppedAt);

    // A fresh list starts from the beginning.
    send(CmdPlay);
    ASSERT_TRUE(wait_for(
        [] {
            return player_engine().dartMode.deviceId != 0 && position() > 0 &&
                   position() < 3 * rate;
        },
        10000));
    EXPECT_EQ(playerItems(), "-+++-+++");
    send(CmdStop);
    EXPECT_EQ(playerItems(), "+-------");
    EXPECT_EQ(handledCount(CmdSongFinished), 0);
}

// With the ring of 40 buffers (almost 4 seconds) Stop used to let the queued sound play out.
TEST_F(PlaybackTest, StopSilencesTheSoundCardWithinAFifthOfASecond) {
    Watchdog watchdog(60, "a stop on the disk audio driver");
    DeviceFile device(folder_.file("device.raw"));
    playTone(writeSong("tone.mid", 60));
    wait_for([] { return false; }, 500);
    size_t atStop = device.size();
    ASSERT_GT(device.soundAfter(0), 1.0);
    send(CmdStop);
    EXPECT_EQ(playerItems(), "+-------");
    wait_for([] { return false; }, 500);
    EXPECT_LE(device.soundAfter(atStop), 0.2);
}

// Skips are heard at once, and quick presses all count: each goes on from where the last
// went.
TEST_F(PlaybackTest, SkipsAreHeardAtOnceAndEveryPressCounts) {
    Watchdog watchdog(90, "skips on the disk audio driver");
    DeviceFile device(folder_.file("device.raw"));
    // The tone sounds for 3 seconds of a song of 60.
    playTone(folder_.write("song.mid", song_bytes(3, 60)));
    size_t atSkip = device.size();
    send(CmdSkipForward);  // into the silence after the tone
    wait_for([] { return false; }, 800);
    EXPECT_LE(device.soundAfter(atSkip), 0.3);
    EXPECT_NEAR(heardSeconds(), 1 + 5 + 0.8, 0.5);

    seek_to_frame(40 * 44100);
    ASSERT_TRUE(wait_for([] { return heardSeconds() >= 40; }, 3000));
    for (int press = 0; press < 6; ++press) {
        send(CmdSkipBackward);
        wait_for([] { return false; }, 300);
    }
    // 40 seconds, 30 back, and the 1.8 seconds the presses took.
    EXPECT_NEAR(heardSeconds(), 40 - 30 + 1.8, 0.6);
    // Five seconds back from the start of the song stays at its start.
    for (int press = 0; press < 4; ++press) send(CmdSkipBackward);
    EXPECT_TRUE(wait_for([] { return heardSeconds() < 0.5; }, 1000));
    send(CmdStop);
}

TEST_F(PlaybackTest, VolumeChangesWhatIsHeardAtOnce) {
    Watchdog watchdog(60, "the volume on the disk audio driver");
    DeviceFile device(folder_.file("device.raw"));
    set_playback_volume(100);
    playTone(writeSong("tone.mid", 60));
    int full = device.peak(0.2);
    ASSERT_GT(full, 1000);
    set_playback_volume(25);
    wait_for([] { return false; }, 300);
    EXPECT_NEAR(device.peak(0.15), full / 4, full / 20);
    set_playback_volume(0);
    wait_for([] { return false; }, 300);
    EXPECT_EQ(device.peak(0.15), 0);
    set_playback_volume(100);
    send(CmdStop);
}

// The song view as the engine plays: the time heard and the length, a slider the engine does
// not move while the user holds it, and a seek where it is let go.
TEST_F(PlaybackTest, TimeAndPositionSliderFollowTheSongAndTheSliderSeeks) {
    Watchdog watchdog(60, "the position slider on the audio device");
    SongView view(nullptr);
    struct Observing {
        int id;
        ~Observing() { remove_player_observer(id); }
    } observing{add_player_observer([&view] { view.refresh(); })};
    set_current_file_name(writeSong("minute.mid", 60).c_str());
    send(CmdPlay);
    ASSERT_TRUE(wait_for([] { return heardSeconds() > 1.2; }, 10000));
    view.tick();
    EXPECT_EQ(view.totalLabel()->text(), QString("1:00"));
    EXPECT_EQ(view.elapsedLabel()->text(), QString("0:01"));
    EXPECT_TRUE(view.positionSlider()->isEnabled());
    EXPECT_NEAR(view.positionSlider()->value(), 1200, 500);

    QSlider* slider = view.positionSlider();
    slider->setSliderDown(true);
    slider->setSliderPosition(45000);
    wait_for([] { return false; }, 400);  // the view's clock ticks meanwhile
    EXPECT_EQ(slider->value(), 45000);
    EXPECT_LT(heardSeconds(), 3);
    slider->setSliderDown(false);  // let go: the song goes there
    EXPECT_TRUE(wait_for([] { return heardSeconds() >= 45; }, 2000));
    wait_for([] { return false; }, 300);
    EXPECT_EQ(view.elapsedLabel()->text(), QString("0:45"));
    send(CmdStop);
    EXPECT_EQ(view.stateText(), QString("Stopped"));
    EXPECT_FALSE(slider->isEnabled());
}

TEST_F(PlaybackTest, FirstPauseOfAListStoppedWhilePausedPauses) {
    Watchdog watchdog(60, "a stop while paused, then play and pause");
    constexpr int32_t rate = 44100;
    player_settings.buffers = 8;
    apply_dart_tuning();
    set_current_file_name(writeSong("song.mid", 60).c_str());
    auto playing = [] { return player_engine().dartMode.deviceId != 0 && position() > rate / 2; };

    send(CmdPlay);
    ASSERT_TRUE(wait_for(playing, 10000));
    send(CmdPause);
    send(CmdStop);
    EXPECT_EQ(player_engine().dartMode.deviceId, 0);

    send(CmdPlay);
    ASSERT_TRUE(wait_for(playing, 10000));
    pauseAndExpectTheEngineHeldBack();
    send(CmdStop);
}

TEST_F(PlaybackTest, RandomBurstOfCommandsNeitherDeadlocksNorCrashes) {
    Watchdog watchdog(100, "200 random Play, Stop and Next commands");
    player_settings.output = 'r';  // raw samples to a file: as fast as the machine renders
    std::snprintf(player_settings.outputFile, OutputFileSize, "%s",
                  folder_.file("out.raw").c_str());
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
    player_engine().pendingCommand =
        CommandNone;  // a Next given while idle would end the next list at once
    int finished = handledCount(CmdSongFinished);
    send(CmdPlay);
    EXPECT_TRUE(wait_for([&] { return handledCount(CmdSongFinished) == finished + 1; }, 20000));
    EXPECT_EQ(stoppedItems(), "+-----");
    // 0.5 s of song and a 2 s tail, 8-bit mu-law stereo.
    EXPECT_GE(std::filesystem::file_size(folder_.file("out.raw")), uintmax_t(2 * 44100 * 2));
}

}  // namespace
