// The engine playing the window's list through the link: entry by entry in the list's order,
// with jumps, reorderings and removals while it plays, its events on the main thread, and the
// reasons why nothing could be played in a box.
#include "player/engine_link.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/command_dispatcher.h"
#include "player/notifier_thread.h"
#include "player/play_control.h"
#include "player/song_list.h"
#include "player/player_settings.h"
#include "player/player_thread.h"
#include "tests/player/support/player_test_support.h"

namespace {

class EngineLinkTest : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        set_engine_event_handler([this](const EngineEvent& event) { events_.push_back(event); });
    }

    // Raw samples into a file: as fast as the machine renders.
    void renderToFile(const std::string& name) {
        player_settings.output = 'r';
        std::snprintf(player_settings.outputFile, OutputFileSize, "%s", folder_.file(name).c_str());
    }

    // The paths of the songs that started, in order.
    std::vector<std::string> started() {
        std::vector<std::string> paths;
        for (const EngineEvent& event : events_)
            if (event.kind == EngineEvent::SongStarted) paths.push_back(event.path);
        return paths;
    }
    bool startedSong(const std::string& path) {
        std::vector<std::string> all = started();
        return !all.empty() && all.back() == path;
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : messages()) texts.push_back(m.text);
        return texts;
    }

    std::vector<EngineEvent> events_;
};

TEST_F(EngineLinkTest, TheListPlaysEntryByEntryInItsOrder) {
    Watchdog watchdog(60, "a list of three songs");
    renderToFile("out.raw");
    std::string a = writeSong("a.mid", 0.2), b = writeSong("b.mid", 0.2), c = writeSong("c.mid", 0.2);
    play_files({a, b, c});
    ASSERT_TRUE(wait_for([this] { return handledCount(CmdSongFinished) == 1; }, 30000));
    EXPECT_EQ(started(), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(player_song_list().current(), 2);
    // Stopped at the end: Prev reaches the earlier songs, and the box says nothing.
    EXPECT_EQ(playerItems(), "+----+--");
    wait_for([] { return false; }, 100);
    EXPECT_TRUE(messages().empty());
    send(CmdPrevious);
    ASSERT_TRUE(wait_for([this] { return handledCount(CmdSongFinished) == 2; }, 30000));
    EXPECT_EQ(started(), (std::vector<std::string>{a, b, c, b, c}));
}

TEST_F(EngineLinkTest, JumpsReorderingsAndRemovalsWhileAListPlays) {
    Watchdog watchdog(90, "a list changed while it plays");
    std::string a = writeSong("a.mid", 60), b = writeSong("b.mid", 60), c = writeSong("c.mid", 60);
    play_files({a, b, c});
    ASSERT_TRUE(wait_for([&] { return startedSong(a); }, 10000));
    EXPECT_TRUE(enabled(CmdNext));

    play_entry(2);  // a double-click on c
    ASSERT_TRUE(wait_for([&] { return startedSong(c); }, 10000));
    EXPECT_FALSE(enabled(CmdNext));  // the last song

    // b moved after c: Next goes to it.
    std::vector<SongList::Entry> entries = player_song_list().entries();
    player_song_list().reorder({entries[0].id, entries[2].id, entries[1].id});
    refresh_player_state();
    EXPECT_TRUE(enabled(CmdNext));
    send(CmdNext);
    ASSERT_TRUE(wait_for([&] { return startedSong(b); }, 10000));

    // Removing the song that plays leaves it; it was the last, so the list ends.
    remove_entries({entries[1].id});
    ASSERT_TRUE(wait_for([this] { return handledCount(CmdSongFinished) == 1; }, 10000));
    EXPECT_EQ(started(), (std::vector<std::string>{a, c, b}));
    EXPECT_EQ(player_song_list().size(), 2);
}

TEST_F(EngineLinkTest, WhyNothingWasPlayedIsToldInABox) {
    Watchdog watchdog(60, "plays that cannot play");
    std::string song = writeSong("song.mid", 0.2);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> saying;
    };
    const std::vector<Case> cases = {
        {"an output folder that is not there",
         [&] { renderToFile("missing/out.raw"); },
         {"Nothing was played: the output could not be opened.",
          folder_.file("missing/out.raw") + ": No such file or directory"}},
        {"a song that is not there",
         [&] {
             renderToFile("out.raw");
             set_current_file_name(folder_.file("gone.mid").c_str());
         },
         {"Nothing was played.", folder_.file("gone.mid") + ": No such file or directory"}},
        {"no configuration",
         [&] {
             renderToFile("out.raw");
             std::remove(folder_.file("kelvran.cfg").c_str());
         },
         {"Nothing was played: the engine did not accept the settings or could not read its "
          "configuration (kelvran.cfg)."}},
    };
    int finished = 0;
    for (const Case& c : cases) {
        size_t before = messages().size();
        set_current_file_name(song.c_str());
        c.prepare();
        send(CmdPlay);
        ASSERT_TRUE(wait_for([&] { return handledCount(CmdSongFinished) == finished + 1; }, 20000)) << c.name;
        ++finished;
        ASSERT_TRUE(wait_for([&] { return messages().size() > before; }, 5000)) << c.name;
        std::string text = messages().back().text;
        for (const std::string& part : c.saying)
            EXPECT_NE(text.find(part), std::string::npos) << c.name << ":\n" << text;
    }
    // The song that could not be played was marked for the window, with its reason.
    bool failed = false;
    for (const EngineEvent& event : events_)
        failed |= event.kind == EngineEvent::SongFailed && event.path == folder_.file("gone.mid");
    EXPECT_TRUE(failed);
}

}  // namespace
