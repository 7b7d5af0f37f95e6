// The real programs together: kelvran-open and the plug-in in npkelvra-host hand songs to a
// real kelvran, which plays them on SDL's disk audio device (its output file grows while it
// plays). The programs run on a virtual X display when Xvfb is installed, else without one;
// with xdotool, the panel is also clicked and typed at through the X server.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QSettings>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/hand_off_protocol.h"
#include "platform/runtime_folder.h"
#include "platform/window_registry.h"
#include "plugin/plugin_settings.h"
#include "tests/plugin/support/plugin_test_support.h"
#include "tests/support/run_program.h"

namespace {

using namespace std::chrono_literals;

// A Standard MIDI File of one note held for `seconds`.
std::string songBytes(int seconds) {
    auto variable = [](uint32_t value) {
        std::string bytes(1, static_cast<char>(value & 0x7F));
        while (value >>= 7) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
        return bytes;
    };
    std::string track = std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7) + std::string("\x00\xC0\x00", 3) +
                        std::string("\x00\x90\x3C\x64", 4) + variable(static_cast<uint32_t>(seconds) * 960) +
                        std::string("\x80\x3C\x40", 3) + std::string("\x00\xFF\x2F\x00", 4);
    uint32_t length = static_cast<uint32_t>(track.size());
    std::string header("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 14);
    std::string size{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                     static_cast<char>(length >> 8), static_cast<char>(length)};
    return header + "MTrk" + size + track;
}

class PlayerEndToEndTest : public ::testing::Test {
protected:
    // What the sound card device writes per second with the player's default settings: 44100
    // frames of two 16-bit samples.
    static constexpr double bytesPerSecond = 44100.0 * 4;

    static void SetUpTestSuite() { display_ = new VirtualDisplay; }
    static void TearDownTestSuite() { delete display_; }
    static VirtualDisplay* display_;

    void SetUp() override {
        audio_ = folder_.file("audio.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audio_.c_str(), 1);
        song_ = folder_.write("song.mid", songBytes(60));
        // For builds with the leak checker: what Qt's D-Bus use keeps on an X display is not
        // the host's leak.
        std::string suppressions =
            (std::filesystem::path(__FILE__).parent_path() / "lsan-suppressions.txt").string();
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    }

    void TearDown() override {
        // The players are not this process's children: they are found by their windows.
        for (int i = 0; i < 5; ++i) {
            WindowAddress window = find_window_by_title(PlayerWindowTitle);
            if (window.empty()) break;
            kill(window.pid, SIGKILL);
            for (int j = 0; j < 100 && kill(window.pid, 0) == 0; ++j) std::this_thread::sleep_for(10ms);
            unlink(window.socketPath.c_str());
        }
    }

    off_t audioSize() const {
        struct stat status;
        return stat(audio_.c_str(), &status) == 0 ? status.st_size : 0;
    }
    // Waits until the audio device has written more than `bytes`.
    bool waitForSound(off_t bytes, int seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (audioSize() > bytes) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // Waits until the device has stopped writing (the size holds for a second).
    bool waitForSilence(int seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        off_t last = -1;
        while (std::chrono::steady_clock::now() < deadline) {
            off_t size = audioSize();
            if (size == last) return true;
            last = size;
            std::this_thread::sleep_for(1000ms);
        }
        return false;
    }
    size_t registeredWindows() const {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(runtime_folder_path()))
            count += entry.path().filename().string().rfind("window-", 0) == 0;
        return count;
    }
    std::string cwdOf(pid_t pid) const {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error).string();
    }
    ProgramRun host(const std::string& script) {
        std::string path = folder_.write("script", script);
        return run_program({built_program("npkelvra-host"), "--script", path}, folder_.path());
    }
    // A kelvran started as a user starts it, idle.
    WindowAddress startKelvran() {
        pid_t pid = fork();
        if (pid == 0) {
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            setsid();
            std::string program = built_program("kelvran");
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        children_.push_back(pid);
        WindowAddress window;
        wait_until([&] { return !(window = find_window_by_title(PlayerWindowTitle)).empty(); }, 15000);
        return window;
    }

    TempDir folder_;
    std::string audio_;
    std::string song_;
    std::vector<pid_t> children_;
};

VirtualDisplay* PlayerEndToEndTest::display_ = nullptr;

TEST_F(PlayerEndToEndTest, KelvranOpenStartsThePlayerWhenNoneRunsAndItPlaysTheSong) {
    ProgramRun run = run_program({built_program("kelvran-open"), song_}, folder_.path());
    ASSERT_EQ(run.status, 0) << run.err;
    WindowAddress window = find_window_by_title(PlayerWindowTitle);
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(waitForSound(200000)) << audioSize();
    EXPECT_EQ(cwdOf(window.pid), std::filesystem::path(built_program("kelvran")).parent_path().string());
}

TEST_F(PlayerEndToEndTest, KelvranOpenHandsTheSongToTheRunningPlayer) {
    WindowAddress window = startKelvran();
    ASSERT_FALSE(window.empty());
    std::string before = cwdOf(window.pid);
    ProgramRun run = run_program({built_program("kelvran-open"), song_}, folder_.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(waitForSound(200000)) << audioSize();
    EXPECT_EQ(registeredWindows(), 1u);
    EXPECT_EQ(cwdOf(window.pid), before);  // a running player is not sent a folder

    ProgramRun missing = run_program({built_program("kelvran-open"), folder_.file("none.mid")}, folder_.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.mid"), std::string::npos) << missing.err;
}

TEST_F(PlayerEndToEndTest, KelvranOpenIntoAPipeReturnsAtOnceAndThePlayerOutlivesThePipe) {
    // The pipe ends only when every writer has let go of it: a started player that kept the
    // caller's output would hold `cat` (and so the shell) until `timeout` ends it with 124.
    ProgramRun run = run_program({"/usr/bin/timeout", "20", "/bin/sh", "-c", "\"$0\" \"$1\" | cat",
                                  built_program("kelvran-open"), song_},
                                 folder_.path());
    ASSERT_EQ(run.status, 0) << run.err;
    WindowAddress window = find_window_by_title(PlayerWindowTitle);
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(waitForSound(200000)) << audioSize();
    // What it writes goes to its log in the cache folder, not to the closed pipe.
    std::string log = std::string(std::getenv("XDG_CACHE_HOME")) + "/kelvran/player.log";
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(window.pid) + "/fd/1", error).string(), log);
    EXPECT_EQ(kill(window.pid, 0), 0);
}

// Counts what the disk audio device writes into a FIFO, over every time the device is opened:
// the device starts a plain file afresh at each open, so a file could not tell two play
// lists (the second song handed after the first had ended) from one.
class DeviceByteCounter {
public:
    explicit DeviceByteCounter(const std::string& path) {
        mkfifo(path.c_str(), 0600);
        // Opened without waiting for a writer; a read gives 0 while no device has it open.
        descriptor_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        reader_ = std::thread([this] {
            char buffer[65536];
            while (!stop_) {
                ssize_t got = read(descriptor_, buffer, sizeof buffer);
                if (got > 0)
                    bytes_ += got;
                else
                    std::this_thread::sleep_for(10ms);
            }
        });
    }
    ~DeviceByteCounter() {
        stop_ = true;
        reader_.join();
        close(descriptor_);
    }
    off_t bytes() const { return bytes_; }

private:
    int descriptor_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<off_t> bytes_{0};
    std::thread reader_;
};

TEST_F(PlayerEndToEndTest, TwoKelvranOpenWithNoPlayerLeaveOnePlayerThatPlaysBoth) {
    // Songs of one and three seconds, each followed by the engine's two-second tail: both
    // together make eight seconds of sound, one of them played twice six or ten.
    std::string fifo = folder_.file("audio.fifo");
    DeviceByteCounter device(fifo);
    setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
    std::string shortSong = folder_.write("short.mid", songBytes(1));
    std::string longSong = folder_.write("long.mid", songBytes(3));
    auto open = [&](const std::string& song) {
        return std::async(std::launch::async,
                          [this, song] { return run_program({built_program("kelvran-open"), song}, folder_.path()); });
    };
    auto one = open(shortSong);
    auto other = open(longSong);
    ProgramRun first = one.get();
    ProgramRun second = other.get();
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(registeredWindows(), 1u);
    // However slowly a loaded machine gets there: seven seconds at least, then no more than
    // nine once the device has been quiet for two seconds.
    auto seconds = [&] { return static_cast<double>(device.bytes()) / bytesPerSecond; };
    auto deadline = std::chrono::steady_clock::now() + 40s;
    while (seconds() <= 7.0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
    for (off_t last = -1; device.bytes() != last && std::chrono::steady_clock::now() < deadline;) {
        last = device.bytes();
        std::this_thread::sleep_for(2s);
    }
    EXPECT_GT(seconds(), 7.0);
    EXPECT_LT(seconds(), 9.0);
}

TEST_F(PlayerEndToEndTest, PlayerThatCannotSetUpTheHandOffSaysSoInAMessageBox) {
    // A runtime folder that others may enter is not used: no block, no window entry.
    TempDir runtime;
    std::string folder = runtime.path() + "/kelvran";
    mkdir(folder.c_str(), 0777);
    chmod(folder.c_str(), 0777);
    std::string errors = folder_.file("errors");
    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        int quiet = open("/dev/null", O_WRONLY);
        int log = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(quiet, 1);
        dup2(log, 2);
        std::string program = built_program("kelvran");
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string expected = "Other programs cannot hand songs to this player: " + folder + " is open to other users";
    bool told = wait_until([&] { return read_file(errors).find(expected) != std::string::npos; }, 15000);
    std::string boxes;
    if (told && access("/usr/bin/xdotool", X_OK) == 0 && display_->running()) {
        wait_until([&] {
            boxes = run_program({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Error$"}, "/").out;
            return !boxes.empty();
        });
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(told) << read_file(errors);
    if (access("/usr/bin/xdotool", X_OK) == 0 && display_->running()) {
        EXPECT_FALSE(boxes.empty());
    }
}

TEST_F(PlayerEndToEndTest, SongOpenedWhileOneIsPlayingFollowsThePlayMode) {
    // The disk device starts its file afresh each time the player opens it: a fresh play list
    // (Load on New) makes the file shorter, an appended song (Default) does not.
    struct Case {
        int mode;
        bool restarts;
    } cases[] = {{1000, false}, {1001, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        {
            QSettings store(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANDEMON"));
            store.setValue(QStringLiteral("Settings/playmode"), c.mode);
        }
        WindowAddress window = startKelvran();
        ASSERT_FALSE(window.empty());
        ASSERT_EQ(run_program({built_program("kelvran-open"), song_}, folder_.path()).status, 0);
        ASSERT_TRUE(waitForSound(300000)) << audioSize();
        off_t before = audioSize();
        ASSERT_EQ(run_program({built_program("kelvran-open"), song_}, folder_.path()).status, 0);
        bool restarted = false;
        for (int i = 0; i < 60 && !restarted; ++i) {
            std::this_thread::sleep_for(100ms);
            restarted = audioSize() < before;
        }
        EXPECT_EQ(restarted, c.restarts) << audioSize() << " after " << before;
        EXPECT_EQ(registeredWindows(), 1u);
        TearDown();
        unlink(audio_.c_str());
    }
}

TEST_F(PlayerEndToEndTest, PageStartsThePlayerFromItsFolderPlaysTheDownloadAndStopsWhenClosed) {
    std::string bin = std::filesystem::path(built_program("kelvran")).parent_path().string();
    write_player_directory(bin);
    ProgramRun run = host("new\nwindow\nstream " + song_ + "\nwait 3000\ndestroy\nquit\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("message:"), std::string::npos) << run.out;
    WindowAddress window = find_window_by_title(PlayerWindowTitle);
    ASSERT_FALSE(window.empty()) << run.out << run.err;
    EXPECT_EQ(cwdOf(window.pid), bin);
    EXPECT_GT(audioSize(), 0) << run.out;
    // The page closed (413) in Default mode: playback ends well before the song's minute.
    EXPECT_TRUE(waitForSilence());
    off_t stopped = audioSize();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(audioSize(), stopped);
}

TEST_F(PlayerEndToEndTest, RunningPlayerIsLeftAloneByANewInstanceAndAUserBreakPlaysNothing) {
    WindowAddress window = startKelvran();
    ASSERT_FALSE(window.empty());
    std::string before = cwdOf(window.pid);
    write_player_directory("/nowhere");
    ProgramRun run = host("new\nwindow\nstream " + song_ + " reason=2 after=20\nwait 1500\nquit\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("message:"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("dialog:"), std::string::npos) << run.out;
    EXPECT_EQ(registeredWindows(), 1u);
    EXPECT_EQ(cwdOf(window.pid), before);
    EXPECT_EQ(audioSize(), 0);  // nothing was played
    EXPECT_FALSE(std::filesystem::exists(std::string(std::getenv("XDG_CACHE_HOME")) + "/kelvran/downloads/song.mid"));

    // A whole download afterwards plays.
    ProgramRun whole = host("new\nwindow\nstream " + song_ + "\nwait 4000\nquit\n");
    EXPECT_TRUE(waitForSound(100000)) << whole.out;
}

}  // namespace

namespace {

class PanelOnTheDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        if (!display_.running()) GTEST_SKIP() << "no virtual display";
    }
    VirtualDisplay display_;
};

TEST_F(PanelOnTheDisplayTest, RealClicksAndTheSpaceBarReachThePlayer) {
    RecordingPlayer player;
    TempDir folder;
    std::string song = folder.write("song.mid", "MThd");
    std::string script = folder.write("script", "new\nwindow\nstream " + song + "\nwait 6000\nquit\n");
    pid_t host = start_quiet_host(script);
    ASSERT_TRUE(player.wait_for(2, 10000));  // 412 and 400: the buttons are there
    ProgramRun search = run_program({"/usr/bin/xdotool", "search", "--sync", "--name", "^npkelvra-host$"}, "/");
    std::string page = search.out.substr(0, search.out.find('\n'));
    ASSERT_FALSE(page.empty()) << search.err;
    // The instance's window stands at 10, 10 in the page; its buttons 5 pixels from its top,
    // at 5, 30 and 55.
    auto clickAt = [&](int x) {
        run_program({"/usr/bin/xdotool", "mousemove", "--window", page, std::to_string(x), "25", "click", "1"}, "/");
    };
    clickAt(25);  // Play
    ASSERT_TRUE(player.wait_for(3));
    clickAt(75);  // Pause, which takes the focus
    ASSERT_TRUE(player.wait_for(4));
    run_program({"/usr/bin/xdotool", "key", "space"}, "/");
    ASSERT_TRUE(player.wait_for(5));
    // Pressed on Stop, released outside it: nothing.
    run_program({"/usr/bin/xdotool", "mousemove", "--window", page, "50", "25", "mousedown", "1", "mousemove",
                 "--window", page, "150", "60", "mouseup", "1"},
                "/");
    run_events(500);
    kill(host, SIGTERM);
    waitpid(host, nullptr, 0);
    EXPECT_EQ(player.commands(), (std::vector<std::string>{"412 " + std::string(std::getenv("XDG_CACHE_HOME")) +
                                                              "/kelvran/downloads/song.mid",
                                                          "400", "400", "402", "402"}));
}

}  // namespace
