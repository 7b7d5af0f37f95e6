// The kelvran program as a desktop user meets it, on a virtual X display with a window manager
// (openbox) and a session bus of the test's own: it ends with its bars floating, a second
// start hands its song to the player that runs, and the desktop's media controls (MPRIS,
// driven through playerctl) see and steer what plays.
//
// Tests are skipped when Xvfb, xdotool, openbox, dbus-daemon or playerctl is missing.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/support/desktop_session.h"
#include "tests/player/support/player_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"

namespace {

std::string skipReason;  // set when the desktop cannot be had

const char* const untitled = "^Untitled - KELVRAN powered by veltrona$";

class DesktopPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    }
    TempDir songs_;
};

// Polls `condition` every 100 ms for up to `timeoutMs`.
bool poll(const std::function<bool()>& condition, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

TEST_F(DesktopPlayerTest, ClosingWithEitherBarFloatingEndsTheProgramAndKeepsTheSettings) {
    Watchdog watchdog(90, "closing kelvran with a floating bar");
    std::string song = songs_.write("long.mid", song_bytes(60));
    struct Case {
        const char* name;
        std::vector<std::string> floatKeys;  // View, Dock Menu or Dock Status
        std::vector<std::string> closeKeys;  // File, Exit; or the window manager's close
        const char* floating;                // the setting that says which floats
    };
    for (const Case& c : {Case{"bar, Exit", {"alt+v", "d"}, {"alt+f", "e"}, "Window/button bar place"},
                          Case{"status line, close", {"alt+v", "o"}, {"alt+F4"}, "Window/status line place"}}) {
        KelvranProcess program({song});
        std::string window = wait_for_window("^long — KELVRAN$", 20);
        ASSERT_FALSE(window.empty()) << c.name << "\n" << program.log();
        type_keys(window, c.floatKeys);
        type_keys(window, {"ctrl+p", "Escape"});  // a dialog on the way changes nothing
        auto started = std::chrono::steady_clock::now();
        type_keys(window, c.closeKeys);
        EXPECT_EQ(program.waitForEnd(5000), 0) << c.name << "\n" << program.log();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6)) << c.name;
        EXPECT_EQ(program.setting(c.floating), "floating") << c.name;
        EXPECT_EQ(program.setting("Settings/playmode"), "1000") << c.name;
    }
}

TEST_F(DesktopPlayerTest, SecondStartHandsItsSongToThePlayerThatRunsAndEnds) {
    Watchdog watchdog(60, "a second start of kelvran");
    KelvranProcess first({});
    ASSERT_FALSE(wait_for_window(untitled, 20).empty()) << first.log();
    std::string song = songs_.write("second song.mid", song_bytes(30));

    KelvranProcess second(first, {song});
    EXPECT_EQ(second.waitForEnd(10000), 0) << second.log();
    // The one player plays it, its window in front.
    std::string window = wait_for_window("^second song — KELVRAN$", 10);
    ASSERT_FALSE(window.empty()) << first.log();
    EXPECT_TRUE(first.running());
    ProgramRun active = run_program({find_program("xdotool"), "getactivewindow"}, "/");
    EXPECT_EQ(active.out, window + "\n");

    // Without a song the second start only brings the window to the front.
    KelvranProcess third(first, {});
    EXPECT_EQ(third.waitForEnd(10000), 0) << third.log();
    EXPECT_TRUE(first.running());
}

TEST_F(DesktopPlayerTest, MediaControlsSeeAndSteerWhatPlays) {
    std::string playerctl = find_program("playerctl");
    if (playerctl.empty()) GTEST_SKIP() << "playerctl is not installed";
    SessionBus bus;
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon did not start";
    Watchdog watchdog(90, "kelvran on the session bus");
    std::string song = songs_.write("on the bus.mid", song_bytes(60));
    KelvranProcess program({song});
    ASSERT_FALSE(wait_for_window("^on the bus — KELVRAN$", 20).empty()) << program.log();
    auto ask = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command{playerctl, "--player=kelvran"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run_program(command, "/").out;
    };

    EXPECT_TRUE(poll([&] { return run_program({playerctl, "-l"}, "/").out == "kelvran\n"; }, 10000));
    EXPECT_EQ(ask({"metadata", "title"}), "on the bus\n");
    EXPECT_TRUE(poll([&] { return ask({"status"}) == "Playing\n"; }, 10000)) << program.log();
    // The song's length, in microseconds: a minute (to a frame's rounding), the tail after it
    // not counted.
    EXPECT_NEAR(std::stod("0" + ask({"metadata", "mpris:length"})), 60e6, 1000);

    ask({"pause"});
    EXPECT_TRUE(poll([&] { return ask({"status"}) == "Paused\n"; }, 5000));
    ask({"play"});
    EXPECT_TRUE(poll([&] { return ask({"status"}) == "Playing\n"; }, 5000));
    ask({"volume", "0.5"});
    EXPECT_TRUE(poll([&] { return ask({"volume"}) == "0.500000\n"; }, 5000));
    ask({"position", "30"});
    EXPECT_TRUE(poll([&] { return std::stod("0" + ask({"position"})) >= 29.0; }, 5000));
    ask({"stop"});
    EXPECT_TRUE(poll([&] { return ask({"status"}) == "Stopped\n"; }, 5000));
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    for (const char* program : {"xdotool", "xprop", "openbox"})
        if (find_program(program).empty()) {
            skipReason = std::string(program) + " is not installed";
            return RUN_ALL_TESTS();
        }
    VirtualDisplay display;
    if (!display.running()) {
        skipReason = "Xvfb is not installed or did not start";
        return RUN_ALL_TESTS();
    }
    WindowManager windowManager;
    if (!windowManager.running()) {
        skipReason = "the window manager did not start";
        return RUN_ALL_TESTS();
    }
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
