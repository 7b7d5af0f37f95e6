// Other programs handing songs to the player as kelvran-open and the plug-in do (the shared
// block, 412, then a posted Play): a block another program removed or cut short, songs that
// are FIFOs, Plays that arrive while a list ends, and a flood of hand-offs into a full list.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/hand_off_protocol.h"
#include "platform/shared_block.h"
#include "platform/window_registry.h"
#include "player/argument_vector.h"
#include "player/command_dispatcher.h"
#include "player/engine_link.h"
#include "player/song_list.h"
#include "player/hand_off_listener.h"
#include "player/play_control.h"
#include "player/player_settings.h"
#include "player/player_thread.h"
#include "player/shared_file_block.h"
#include "player/string_message.h"
#include "tests/player/support/player_test_support.h"

namespace {

// Counts how often each file of a folder is opened, from the counter's making on.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& folder) {
        descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor_ >= 0) inotify_add_watch(descriptor_, folder.c_str(), IN_OPEN);
    }
    ~OpenCounter() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    int count(const std::string& name) {
        readEvents();
        return counts_[name];
    }
    int total() {
        readEvents();
        int sum = 0;
        for (const auto& [name, count] : counts_) sum += count;
        return sum;
    }

private:
    void readEvents() {
        alignas(inotify_event) char buffer[8192];
        ssize_t got;
        while ((got = read(descriptor_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->len > 0) ++counts_[event->name];
                at += sizeof(inotify_event) + event->len;
            }
        }
    }
    int descriptor_ = -1;
    std::map<std::string, int> counts_;
};

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

class HandOffTest : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        std::string error;
        ASSERT_TRUE(register_player_window(PlayerWindowTitle, dispatcher(), &error)) << error;
        window_ = find_window_by_title(PlayerWindowTitle);
        ASSERT_FALSE(window_.empty());
    }
    void TearDown() override {
        set_string_message_hook(nullptr);
        PlayerBench::TearDown();
        unregister_player_window();
    }

    // Hands `path` over from another thread as kelvran-open does: its text into the block,
    // 412 (answered once it has run), then, with `play`, a posted Play.
    bool handOff(const std::string& path, bool play = true) {
        SharedBlock block;
        std::string error;
        if (!block.open(shared_block_path(SharedFileNameBlockName), &error) || !block.write_text(path))
            return false;
        if (send_window_command(window_, HandOffLoadSharedName) != CommandAnswer::Handled) return false;
        return !play || post_window_command(window_, HandOffPlay);
    }
    // The same from the main thread, which keeps handling commands meanwhile.
    bool handOffAndWait(const std::string& path, bool play = true) {
        int plays = handledCount(CmdPlay);
        std::atomic<int> result{-1};
        std::thread sender([&] { result = handOff(path, play) ? 1 : 0; });
        bool done = wait_for([&] { return result >= 0 && (!play || handledCount(CmdPlay) > plays); }, 10000);
        sender.join();
        return done && result == 1;
    }

    // The engine itself renders raw samples into a file, as fast as the machine can.
    void renderToFile() {
        set_engine_entry(nullptr);
        player_settings.output = 'r';
        std::snprintf(player_settings.outputFile, OutputFileSize, "%s", folder_.file("out.raw").c_str());
    }

    WindowAddress window_;
};

// The block is a file another program of the user can remove or cut short at any moment: the
// player neither dies of it (a mapped block gave SIGBUS) nor loses every later hand-off.
TEST_F(HandOffTest, BlockRemovedOrCutShortByAnotherProgramIsMadeAgain) {
    std::string path = shared_block_path(SharedFileNameBlockName);
    std::string song = writeSong("song.mid", 0.1);
    struct Case {
        const char* what;
        std::function<int()> damage;
        const char* left;  // what a 412 finds in the block afterwards
    } cases[] = {
        {"cut to nothing", [&] { return truncate(path.c_str(), 0); }, ""},
        {"cut short", [&] { return truncate(path.c_str(), 10); }, "/music/bef"},
        {"removed", [&] { return unlink(path.c_str()); }, ""},
    };
    for (const Case& c : cases) {
        // A 412 after the damage reads what is left, and the block is whole again.
        ASSERT_TRUE(write_shared_file_block("/music/before.mid"));
        ASSERT_EQ(c.damage(), 0) << c.what;
        send(CmdLoadSharedName);
        EXPECT_STREQ(currentFileName, c.left) << c.what;
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0) << c.what;
        EXPECT_EQ(status.st_size, static_cast<off_t>(SharedBlockSize)) << c.what;

        // A hand-off after the damage arrives whole.
        ASSERT_EQ(c.damage(), 0) << c.what;
        ASSERT_TRUE(handOffAndWait(song, false)) << c.what;
        EXPECT_EQ(std::string(currentFileName), song) << c.what;
    }
}

// A FIFO handed over is refused with a box. One swapped in for a song already in the list (as
// another user may do in a shared folder) is refused by the engine when it comes to it, at
// once and without waiting for a writer; the list plays on, and Stop is answered.
TEST_F(HandOffTest, SongThatIsAFifoIsRefusedWhenHandedOverAndSkippedWhenSwappedInLater) {
    Watchdog watchdog(60, "songs that are FIFOs");
    set_engine_entry(nullptr);  // the audio device, at the pace of playback
    send(CmdModePlaylist);
    TempDir songs;
    std::string fifo = songs.file("pipe.mid");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(handOffAndWait(fifo));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, fifo + NotARegularFileText);
    EXPECT_EQ(playerItems(), "+-------");

    std::string first = songs.write("first.mid", song_bytes(30));
    std::string swapped = songs.write("swapped.mid", song_bytes(30));
    std::string last = songs.write("last.mid", song_bytes(30));
    OpenCounter opens(songs.path());
    ASSERT_TRUE(handOffAndWait(first));
    ASSERT_TRUE(handOffAndWait(swapped));
    ASSERT_TRUE(handOffAndWait(last));
    ASSERT_EQ(lastArgumentIndex, 12);
    ASSERT_EQ(unlink(swapped.c_str()), 0);
    ASSERT_EQ(mkfifo(swapped.c_str(), 0600), 0);
    ASSERT_TRUE(wait_for([&] { return opens.count("first.mid") == 1; }, 10000));

    send(CmdNext);
    ASSERT_TRUE(wait_for([&] { return opens.count("last.mid") == 1; }, 10000));
    send(CmdStop);
    EXPECT_EQ(enginePlaying, 0);
    // Stopped on the list's last song: Prev reaches the earlier ones.
    EXPECT_EQ(playerItems(), "+----+--");
    EXPECT_EQ(messages().size(), 1u);
}

// In Playlist mode a Play that arrives while the running list is ending is too late for it:
// it starts the next list instead of being lost. Two senders at once, as two kelvran-open do,
// each file and its Play together.
TEST_F(HandOffTest, SixtyFilesHandedOverInPairsIntoAListRenderingToAFileAreEachOpenedOnce) {
    Watchdog watchdog(150, "60 hand-offs into a list rendering to a file");
    renderToFile();
    send(CmdModePlaylist);
    TempDir songs;
    std::vector<std::string> paths;
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "song-%02d.mid", i);
        paths.push_back(songs.write(name, song_bytes(0.05)));
    }
    OpenCounter opens(songs.path());

    std::mutex handOffLock;
    std::atomic<int> finished{0};
    std::atomic<int> failed{0};
    auto sender = [&](int first) {
        std::mt19937 random(first + 1);
        for (int i = first; i < 60; i += 2) {
            {
                std::lock_guard<std::mutex> guard(handOffLock);
                if (!handOff(paths[i])) ++failed;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 25));
        }
        ++finished;
    };
    std::thread a(sender, 0), b(sender, 1);
    bool sent = wait_for([&] { return finished == 2; }, 100000);
    a.join();
    b.join();
    ASSERT_TRUE(sent);
    EXPECT_EQ(failed, 0);

    bool played = wait_for([&] { return opens.total() >= 60 && enginePlaying == 0 && !playRequest.posted(); },
                           60000);
    wait_for([] { return false; }, 300);  // any file opened twice would be by now
    EXPECT_TRUE(played) << opens.total() << " opens";
    for (const std::string& path : paths) EXPECT_EQ(opens.count(baseName(path)), 1) << path;
    // Stopped; Prev reaches back where the last list, joined by late files, ended past its start.
    EXPECT_EQ(playerItems(), player_song_list().current() > 0 ? "+----+--" : "+-------");
}

// Every hand-off past the list's free slots used to open one more box over the last.
TEST_F(HandOffTest, ThreeThousandHandOffsIntoAFullListGiveOneBoxAndBoundedMemory) {
    Watchdog watchdog(280, "3,000 hand-offs into a full list");
    fake_engine::install();
    std::string song = writeSong("song.mid", 1);
    ASSERT_TRUE(set_current_file_name(song.c_str()));
    fake_engine::started.reset();
    send(CmdPlay);
    ASSERT_TRUE(fake_engine::started.wait(5000));
    set_string_message_hook(nullptr);  // real boxes
    int plays = handledCount(CmdPlay);
    long before = residentKilobytes();

    std::atomic<bool> sent{false};
    std::atomic<int> failed{0};
    std::thread sender([&] {
        for (int i = 0; i < 3000; ++i)
            if (!handOff(song)) ++failed;
        sent = true;
    });
    size_t mostBoxes = 0;
    int boxesShown = 0;
    QMessageBox* lastBox = nullptr;
    std::string text;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        std::vector<QMessageBox*> open;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) open.push_back(box);
        mostBoxes = std::max(mostBoxes, open.size());
        for (QMessageBox* box : open) {
            if (box != lastBox) ++boxesShown;
            lastBox = box;
            text = box->text().toStdString();
            // The Play that opened the box is the one still running.
            if (sent && handledCount(CmdPlay) - plays >= 2999) box->accept();
        }
    });
    watch.start();
    bool done = wait_for([&] { return sent && handledCount(CmdPlay) - plays == 3000; }, 250000);
    sender.join();
    ASSERT_TRUE(done) << handledCount(CmdPlay) - plays << " Plays handled";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(mostBoxes, 1u);
    EXPECT_EQ(boxesShown, 1);
    EXPECT_EQ(text, FullPlayListText);
    EXPECT_EQ(lastArgumentIndex, ArgumentCount - 1);
    EXPECT_LT(residentKilobytes() - before, 40 * 1024);
}

}  // namespace
