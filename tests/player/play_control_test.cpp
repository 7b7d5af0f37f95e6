// Play, Stop and the play modes against a stand-in engine whose calls the tests steer.
#include "player/play_control.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/control/control_interface.h"
#include "player/argument_vector.h"
#include "player/command_dispatcher.h"
#include "player/engine_link.h"
#include "player/notifier_thread.h"
#include "player/player_engine.h"
#include "player/player_settings.h"
#include "player/player_thread.h"
#include "player/shared_file_block.h"
#include "player/song_list.h"
#include "tests/player/support/player_test_support.h"

namespace {

using Strings = std::vector<std::string>;

class PlayControlTest : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        fake_engine::install();
    }

    // Play, then wait until the stand-in engine runs call number `call`.
    void playAndWaitForCall(int32_t call) {
        fake_engine::started.reset();
        send(CmdPlay);
        ASSERT_TRUE(fake_engine::started.wait(5000));
        ASSERT_EQ(fake_engine::calls(), call + 1);
    }

    std::vector<int32_t> messageIds() {
        std::vector<int32_t> ids;
        for (const RecordedMessage& m : messages()) ids.push_back(m.stringId);
        return ids;
    }
};

TEST_F(PlayControlTest, PlayWithoutAFileShowsMessage26AndStartsNothing) {
    EXPECT_EQ(playerItems(), "+-------");
    send(CmdPlay);
    ASSERT_EQ(messages().size(), 1u);
    RecordedMessage m = messages()[0];
    EXPECT_EQ(m.stringId, 26);
    EXPECT_EQ(m.text, "Choose File Open to load a MIDI");
    EXPECT_EQ(m.style, 0x40);
    EXPECT_TRUE(m.beep);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fake_engine::calls(), 0);
    EXPECT_EQ(playerItems(), "+-------");
}

// A hand-edited settings file the engine would refuse: Play says which value and its range,
// and starts nothing.
TEST_F(PlayControlTest, PlayRefusesSettingsTheEngineWouldRefuseSayingTheRange) {
    set_current_file_name("song.mid");
    player_settings.voices = 0;
    send(CmdPlay);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text,
              "The number of voices must be between 1 and 512. Choose Properties... to change it.");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fake_engine::calls(), 0);
    EXPECT_EQ(playerItems(), "+-------");
    player_settings.voices = 512;
    player_settings.samplingRate = 192001;
    send(CmdPlay);
    EXPECT_EQ(messages().back().text,
              "The sampling rate must be between 100 and 192000. Choose Properties... to change it.");
    EXPECT_EQ(fake_engine::calls(), 0);
}

TEST_F(PlayControlTest, DefaultSettingsGiveElevenArguments) {
    set_current_file_name("song.mid");
    playAndWaitForCall(0);
    EXPECT_EQ(fake_engine::arguments(0), (Strings{"kelvran", "-s", "44100", "-p", "256", "-C",
                                                  "255", "-Od1USu", "-o", "output.wav",
                                                  "song.mid"}));
    EXPECT_EQ(enginePlaying, 1);
    // Play off, Stop to Skip Backward on except Next.
    EXPECT_EQ(playerItems(), "-+++-+++");
}

TEST_F(PlayControlTest, FormatLettersFollowTheSettings) {
    struct Case {
        uint8_t output;
        int32_t bitness, encoding, stereo, signedSamples;
        const char* letters;
    };
    for (const Case& c : {Case{'w', 0, 1, 0, 0, "-Ow8lMs"}, Case{'r', 7, -1, 2, 0, "-Or1lSs"},
                          Case{'d', 1, 0, 1, 1, "-Od1USu"}}) {
        player_settings.output = c.output;
        player_settings.bitness = c.bitness;
        player_settings.encoding = c.encoding;
        player_settings.stereo = c.stereo;
        player_settings.signedSamples = c.signedSamples;
        ASSERT_TRUE(build_argument_vector(player_settings, "x.mid"));
        EXPECT_STREQ(argumentVector[7], c.letters);
    }
}

TEST_F(PlayControlTest, PlayTwiceWhilePlayingInDefaultModeAppendsAndEnablesNext) {
    set_current_file_name("song.mid");
    playAndWaitForCall(0);
    EXPECT_EQ(player_engine().playCount, 1);
    EXPECT_FALSE(enabled(CmdNext));
    send(CmdPlay);
    send(CmdPlay);
    EXPECT_EQ(player_engine().playCount, 3);
    EXPECT_EQ(lastArgumentIndex, 12);
    EXPECT_STREQ(argumentVector[11], "song.mid");
    EXPECT_STREQ(argumentVector[12], "song.mid");
    EXPECT_TRUE(enabled(CmdNext));
    EXPECT_EQ(fake_engine::calls(), 1);
}

TEST_F(PlayControlTest, PlayWhilePlayingInLoadOnNewStopsAndStartsAFreshList) {
    send(CmdModeLoadOnNew);
    EXPECT_EQ(player_settings.playmode, PlayModeLoadOnNew);
    set_current_file_name("first.mid");
    playAndWaitForCall(0);
    set_current_file_name("second.mid");
    fake_engine::started.reset();
    send(CmdPlay);
    // The first call has returned (the stop handshake finished inside Play).
    ASSERT_TRUE(fake_engine::started.wait(5000));
    EXPECT_EQ(fake_engine::calls(), 2);
    EXPECT_EQ(fake_engine::arguments(1).size(), 11u);
    EXPECT_EQ(fake_engine::arguments(1).back(), "second.mid");
    EXPECT_FALSE(enabled(CmdNext));
    EXPECT_EQ(playerItems(), "-+++-+++");
    EXPECT_EQ(handledCount(CmdSongFinished), 0);
}

TEST_F(PlayControlTest, PlayListModeAppendsLikeDefault) {
    send(CmdModePlaylist);
    set_current_file_name("a.mid");
    playAndWaitForCall(0);
    send(CmdPlay);
    EXPECT_EQ(player_engine().playCount, 2);
    EXPECT_TRUE(enabled(CmdNext));
}

TEST_F(PlayControlTest, AppendToAFullListSaysSoOncePerListAndChangesNothing) {
    set_current_file_name("song.mid");
    playAndWaitForCall(0);
    for (int i = 0; i < 244; ++i) send(CmdPlay);
    EXPECT_EQ(lastArgumentIndex, 254);
    EXPECT_EQ(player_engine().playCount, 245);
    EXPECT_TRUE(messages().empty());
    for (int i = 0; i < 20; ++i) send(CmdPlay);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, FullPlayListText);
    EXPECT_EQ(messages()[0].style, 0x40);
    EXPECT_EQ(lastArgumentIndex, 254);
    EXPECT_EQ(player_engine().playCount, 245);

    // The next list that fills up says so again.
    send(CmdStop);
    playAndWaitForCall(1);
    for (int i = 0; i < 250; ++i) send(CmdPlay);
    EXPECT_EQ(messages().size(), 2u);
}

// The engine closes its list (count 0) in the step that finds it at its end: a Play after
// that is too late for the list, and starts the next one once the engine has returned.
TEST_F(PlayControlTest, PlayArrivingWhileTheListEndsStartsTheNextListUnlessStopped) {
    send(CmdModePlaylist);
    set_current_file_name("first.mid");
    playAndWaitForCall(0);
    player_engine().playCount = 0;  // the engine is leaving its list
    set_current_file_name("late.mid");
    send(CmdPlay);
    set_current_file_name("later.mid");
    send(CmdPlay);
    EXPECT_EQ(lastArgumentIndex, 10);
    fake_engine::release.post();
    ASSERT_TRUE(wait_for([] { return fake_engine::calls() == 2; }));
    // The next list starts at the first late file; the later one follows it.
    EXPECT_EQ(fake_engine::arguments(1).back(), "late.mid");
    std::vector<SongList::Entry> entries = player_song_list().entries();
    int current = player_song_list().current();
    ASSERT_EQ(int(entries.size()), current + 2);
    EXPECT_EQ(entries[size_t(current)].path, "late.mid");
    EXPECT_EQ(entries[size_t(current) + 1].path, "later.mid");
    EXPECT_EQ(playerItems(), "-+++++++");

    // Files waiting for the next list go with a Stop.
    player_engine().playCount = 0;
    send(CmdPlay);
    send(CmdStop);
    wait_for([] { return false; }, 200);
    EXPECT_EQ(fake_engine::calls(), 2);
    // Stopped inside the window's list: Next and Prev reach its other songs.
    EXPECT_EQ(playerItems(), "+---++--");
}

// A song that is a FIFO, a device or a folder would hold the engine: Play refuses it.
TEST_F(PlayControlTest, PlayRefusesANameThatIsNoRegularFile) {
    std::string fifo = folder_.file("pipe.mid");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {fifo, std::string("/dev/zero"), folder_.path()}) {
        set_current_file_name(name.c_str());
        send(CmdPlay);
    }
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[0].text, fifo + NotARegularFileText);
    EXPECT_EQ(messages()[1].text, "/dev/zero" + std::string(NotARegularFileText));
    EXPECT_EQ(fake_engine::calls(), 0);
    EXPECT_EQ(playerItems(), "+-------");
}

TEST_F(PlayControlTest, NamesLongerThanAnArgumentAreRefusedNotCutAndTheBoxSaysWhy) {
    // 254 bytes fill an argument of the engine; a longer name is never taken, so Play never
    // meets a name it cannot pass on.
    std::string longest(LongestFilePath, 'a');
    ASSERT_TRUE(set_current_file_name("before.mid"));
    EXPECT_FALSE(set_current_file_name(std::string(LongestFilePath + 1, 'b').c_str()));
    EXPECT_FALSE(take_file_name(nullptr, std::string(LongestFilePath + 1, 'b').c_str()));
    EXPECT_STREQ(currentFileName, "before.mid");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, FilePathTooLongText);

    ASSERT_TRUE(take_file_name(nullptr, longest.c_str()));
    playAndWaitForCall(0);
    EXPECT_EQ(fake_engine::arguments(0).back(), longest);
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(PlayControlTest, StopWhileIdleDoesNothing) {
    send(CmdStop);
    EXPECT_EQ(playerItems(), "+-------");
    EXPECT_EQ(player_engine().pendingCommand, CommandNone);
    EXPECT_EQ(stopRequested, 0);
}

TEST_F(PlayControlTest, StopReturnsOnlyAfterTheEngineHasReturned) {
    fake_engine::stopDelayMs = 200;
    set_current_file_name("song.mid");
    playAndWaitForCall(0);
    send(CmdPlay);  // Next becomes enabled
    send(CmdStop);
    EXPECT_FALSE(fake_engine::inside);
    // Stopped on the first of two songs: Next plays the second.
    EXPECT_EQ(playerItems(), "+---+---");
    EXPECT_EQ(player_engine().pendingCommand, CommandNone);
    EXPECT_EQ(stopInProgress, 0);
    // A song ended by Stop gives no 410; the player takes the next Play.
    EXPECT_TRUE(wait_for([] { return enginePlaying == 0; }));
    wait_for([] { return false; }, 100);
    EXPECT_EQ(handledCount(CmdSongFinished), 0);
    playAndWaitForCall(1);
}

TEST_F(PlayControlTest, SongEndingByItselfGives410ExactlyOnce) {
    set_current_file_name("song.mid");
    playAndWaitForCall(0);
    fake_engine::release.post();
    EXPECT_TRUE(wait_for([this] { return handledCount(CmdSongFinished) == 1; }));
    EXPECT_EQ(playerItems(), "+-------");
    wait_for([] { return false; }, 200);
    EXPECT_EQ(handledCount(CmdSongFinished), 1);
    EXPECT_EQ(fake_engine::calls(), 1);
}

TEST_F(PlayControlTest, NotifierWaitsUntilTheMainThreadHasHandled410) {
    set_current_file_name("song.mid");
    playAndWaitForCall(0);
    fake_engine::release.post();
    // The main thread is not running its loop: the notifier cannot go on, so songFinished stays
    // taken but unanswered; 410 arrives once the loop runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(handledCount(CmdSongFinished), 0);
    EXPECT_EQ(enginePlaying, 0);
    EXPECT_FALSE(songFinished.posted());
    EXPECT_TRUE(wait_for([this] { return handledCount(CmdSongFinished) == 1; }));
}

TEST_F(PlayControlTest, A410QueuedBehindANewPlayLeavesItsItems) {
    set_current_file_name("song.mid");
    playAndWaitForCall(0);
    fake_engine::release.post();
    // The song ends while the main thread is busy; before 410 is handled the user presses Play.
    ASSERT_TRUE(wait_for([] { return enginePlaying == 0 && !fake_engine::inside; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fake_engine::started.reset();
    send(CmdPlay);
    ASSERT_TRUE(wait_for([this] { return handledCount(CmdSongFinished) == 1; }));
    EXPECT_EQ(playerItems(), "-+++-+++");
    send(CmdStop);
    EXPECT_EQ(playerItems(), "+-------");
}

TEST_F(PlayControlTest, PageClosedStopsOnlyInDefaultModeAndNotDuringAStop) {
    set_current_file_name("song.mid");
    playAndWaitForCall(0);
    stopInProgress = 1;
    send(CmdPageClosed);
    stopInProgress = 0;
    EXPECT_TRUE(fake_engine::inside);
    EXPECT_EQ(player_engine().pendingCommand, CommandNone);

    for (int32_t mode : {CmdModeLoadOnNew, CmdModePlaylist}) {
        send(mode);
        send(CmdPageClosed);
        EXPECT_TRUE(fake_engine::inside);
    }
    send(CmdModeDefault);
    send(CmdPageClosed);
    EXPECT_FALSE(fake_engine::inside);
    EXPECT_EQ(playerItems(), "+-------");
}

TEST_F(PlayControlTest, EngineCommandsOnlyWritePendingCommand) {
    struct Case {
        int32_t id;
        int32_t command;
    };
    for (const Case& c : {Case{CmdRestart, CommandRestart}, Case{CmdNext, CommandNext},
                          Case{CmdPrevious, CommandPrevious}, Case{CmdSkipBackward, CommandSkipBackward},
                          Case{CmdSkipForward, CommandSkipForward}}) {
        send(c.id);
        EXPECT_EQ(player_engine().pendingCommand, c.command) << c.id;
    }
    // Left for the next play list to read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(player_engine().pendingCommand, CommandSkipForward);
    EXPECT_EQ(playerItems(), "+-------");
}

TEST_F(PlayControlTest, PlayModeItemsAreCheckedOneAtATime) {
    EXPECT_TRUE(checked(CmdModeDefault));
    EXPECT_FALSE(checked(CmdModeLoadOnNew));
    send(CmdModePlaylist);
    EXPECT_EQ(player_settings.playmode, PlayModePlaylist);
    EXPECT_FALSE(checked(CmdModeDefault));
    EXPECT_TRUE(checked(CmdModePlaylist));
    // Triggering a checked item from the menu keeps it checked.
    dispatcher().actions().action(CmdModePlaylist)->trigger();
    EXPECT_TRUE(checked(CmdModePlaylist));
    // Add to and Remove from Playlist work in the Playlist mode (Remove once there is a list).
    EXPECT_TRUE(enabled(CmdAddToPlaylist));
    EXPECT_FALSE(enabled(CmdRemoveFromPlaylist));
    add_to_play_list({"a.mid"});
    EXPECT_TRUE(enabled(CmdRemoveFromPlaylist));
    send(CmdModeLoadOnNew);
    EXPECT_FALSE(enabled(CmdAddToPlaylist));
    EXPECT_FALSE(enabled(CmdRemoveFromPlaylist));
}

TEST_F(PlayControlTest, SharedBlockGivesTheFileNameAndTheFolder) {
    write_shared_file_block(folder_.path() + "/sub");
    std::filesystem::create_directory(folder_.path() + "/sub");
    send(CmdSetSharedDirectory);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder_.path() + "/sub"));

    write_shared_file_block("/music/page.mid");
    send(CmdLoadSharedName);
    EXPECT_STREQ(currentFileName, "/music/page.mid");
    EXPECT_TRUE(messages().empty());

    // Too long for a file name: refused with a box that says so, and the Play that follows
    // plays no other file; too long for a folder: message 11.
    write_shared_file_block(std::string(LongestFilePath + 1, 'p'));
    send(CmdLoadSharedName);
    write_shared_file_block(std::string(256, 'p'));
    send(CmdSetSharedDirectory);
    EXPECT_STREQ(currentFileName, "");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder_.path() + "/sub"));
    send(CmdPlay);
    EXPECT_EQ(messageIds(), (std::vector<int32_t>{0, 11, 26}));
    EXPECT_EQ(messages()[0].text, FilePathTooLongText);
}

TEST_F(PlayControlTest, PauseTogglesAndIgnoresAClosedDevice) {
    send(CmdPause);
    EXPECT_EQ(devicePaused, 1);
    send(CmdPause);
    EXPECT_EQ(devicePaused, 0);
}

TEST_F(PlayControlTest, ChangedSettingReachesTheNextPlaysArguments) {
    set_current_file_name("song.mid");
    playAndWaitForCall(0);
    player_settings.voices = 12;  // as the dialog's OK does during playback
    send(CmdStop);
    playAndWaitForCall(1);
    EXPECT_EQ(fake_engine::arguments(0)[4], "256");
    EXPECT_EQ(fake_engine::arguments(1)[4], "12");
}

// A song that ends by itself after Stop has seen it playing but before Stop has asked it to
// stop: the player thread is then back waiting for a request when Stop wakes it. The engine
// must not run the old vector again, Stop must return, and no stop command may be left for
// the next play list.
TEST_F(PlayControlTest, SongEndingDuringStopNeitherReplaysNorHangs) {
    Watchdog watchdog(20, "a song ending during Stop");
    set_current_file_name("song.mid");
    playAndWaitForCall(0);
    // Holding playerIdle keeps Stop between its first look at the engine and its request.
    playerIdle.reset();
    std::thread song([] {
        while (!stopInProgress) std::this_thread::yield();
        fake_engine::release.post();
        while (fake_engine::inside || enginePlaying) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // back at its request wait
        playerIdle.post();
    });
    send(CmdStop);
    song.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fake_engine::calls(), 1);
    EXPECT_EQ(player_engine().pendingCommand, CommandNone);
    EXPECT_EQ(playerItems(), "+-------");
    // It did end by itself: one 410, and the next Play starts normally.
    EXPECT_TRUE(wait_for([this] { return handledCount(CmdSongFinished) == 1; }));
    EXPECT_EQ(playerItems(), "+-------");
    playAndWaitForCall(1);
}

std::atomic<size_t> engineStackBytes{0};
std::atomic<ThreadId> engineThread{0};
int32_t measureThread(int32_t, char**) {
    pthread_attr_t attributes;
    size_t bytes = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &bytes);
        pthread_attr_destroy(&attributes);
    }
    engineStackBytes = bytes;
    engineThread = current_thread_id();
    return 0;
}

TEST_F(PlayControlTest, EngineRunsOnThePlayerThreadWithItsLargeStack) {
    set_engine_entry(measureThread);
    set_current_file_name("song.mid");
    send(CmdPlay);
    ASSERT_TRUE(wait_for([] { return engineThread != 0; }));
    EXPECT_EQ(engineThread, playerThreadTid);
    EXPECT_NE(engineThread, current_thread_id());
    EXPECT_GE(engineStackBytes, 1000000u);
    EXPECT_LT(engineStackBytes, 1100000u);
}

TEST_F(PlayControlTest, StopRightAfterPlayStopsTheRequestedList) {
    set_current_file_name("song.mid");
    for (int32_t round = 0; round < 50; ++round) {
        send(CmdPlay);
        send(CmdStop);
        ASSERT_EQ(playerItems(), "+-------");
        ASSERT_FALSE(fake_engine::inside);
        ASSERT_EQ(enginePlaying, 0);
    }
    ASSERT_EQ(player_engine().pendingCommand, CommandNone);
}

}  // namespace
