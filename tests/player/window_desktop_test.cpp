// The kelvran program on a real (virtual) X display: it is started with a song as a file
// manager starts it, plays it on the dummy audio device, and is ended through its File menu.
// What the program shows is read from the screen: the Play and Stop pictures have colours of
// their own, and a disabled button shows its picture greyed.
//
// The test program starts an Xvfb server of its own and skips its tests when Xvfb or xdotool
// (which types the keys) is missing.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "player/bitmaps.h"
#include "tests/player/support/desktop_session.h"
#include "tests/player/support/player_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"

namespace {

std::string skipReason;  // set when the display cannot be had

// The main window's title: "Untitled - KELVRAN powered by veltrona" until a song is chosen,
// then "<song> — KELVRAN".
const char* const mainTitle = "(^Untitled - KELVRAN powered by veltrona$|KELVRAN$)";

// What the button bar shows, read from the whole screen.
std::string barState() {
    QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
    int play = 0, stop = 0;
    for (int y = 0; y < screen.height(); ++y) {
        auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            uint32_t rgb = line[x] & 0xFFFFFF;
            play += rgb == PlayPictureRgb;
            stop += rgb == StopPictureRgb;
        }
    }
    if (play > 0 && stop == 0) return "stopped";  // Play enabled, Stop greyed
    if (play == 0 && stop > 0) return "playing";
    return play == 0 && stop == 0 ? "no bar" : "both";
}

// Polls until the bar shows `state` or `timeoutMs` pass.
bool waitForBar(KelvranProcess& program, const std::string& state, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (barState() == state) return true;
        if (!program.running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The ids of the program's main windows on the screen, as a user finds them.
std::vector<std::string> playerWindows() {
    return output_lines(
        run_program({find_program("xdotool"), "search", "--onlyvisible", "--name", mainTitle}, "/").out);
}

// File, Exit, typed on the keyboard.
void exitThroughTheMenu(const std::string& window) { type_keys(window, {"alt+f", "e"}); }

class WindowDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    }
};

TEST_F(WindowDesktopTest, PlaysASongGivenOnTheCommandLineToItsEndAndExitsThroughTheMenu) {
    Watchdog watchdog(60, "playing a song in the kelvran window");
    TempDir songs;
    std::string song = songs.write("one second.mid", song_bytes(1));
    KelvranProcess program({song});

    ASSERT_TRUE(waitForBar(program, "playing", 20000)) << barState() << "\n" << program.log();
    std::vector<std::string> windows = playerWindows();
    ASSERT_EQ(windows.size(), 1u);
    // One second of song and the two-second tail, at the pace of the audio device.
    ASSERT_TRUE(waitForBar(program, "stopped", 20000)) << barState() << "\n" << program.log();

    exitThroughTheMenu(windows[0]);
    EXPECT_EQ(program.waitForEnd(10000), 0) << program.log();
    EXPECT_EQ(program.setting("Settings/playmode"), "1000");
}

TEST_F(WindowDesktopTest, ExitWhileASongPlaysEndsTheProgramAndSavesTheSettings) {
    Watchdog watchdog(60, "leaving kelvran while it plays");
    TempDir songs;
    std::string song = songs.write("long.mid", song_bytes(60));
    KelvranProcess program({song});

    ASSERT_TRUE(waitForBar(program, "playing", 20000)) << barState() << "\n" << program.log();
    std::vector<std::string> windows = playerWindows();
    ASSERT_EQ(windows.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    exitThroughTheMenu(windows[0]);
    EXPECT_EQ(program.waitForEnd(10000), 0) << program.log();
    EXPECT_EQ(program.setting("Settings/output file"), "output.wav");
}

TEST_F(WindowDesktopTest, EngineMessageWaitsInABoxUntilTheUserClosesIt) {
    Watchdog watchdog(60, "an engine message box in the kelvran window");
    TempDir songs;
    std::string song = songs.write("song.mid", song_bytes(1));
    // The configuration names a file that is not there: the engine says so before it plays.
    KelvranProcess program({song}, "source nothing-here.cfg\n");

    std::string box = wait_for_window("^KELVRANDEMION$", 20);
    ASSERT_FALSE(box.empty()) << program.log();
    // The engine waits for the box: the play list it was asked for has not ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(barState(), "playing");
    EXPECT_FALSE(wait_for_window("^KELVRANDEMION$", 1).empty());

    type_keys(box, {"Return"});
    // Without its configuration the engine gives up, and the buttons say so.
    EXPECT_TRUE(waitForBar(program, "stopped", 20000)) << barState() << "\n" << program.log();
    EXPECT_TRUE(wait_for_window("^KELVRANDEMION$", 1).empty());
}

TEST_F(WindowDesktopTest, FloatingBarHasAnEmptyTitleAndBelongsToTheMainWindow) {
    std::string xprop = find_program("xprop");
    if (xprop.empty()) GTEST_SKIP() << "xprop is not installed";
    Watchdog watchdog(60, "floating the button bar of the kelvran window");
    KelvranProcess program({});
    std::string window = wait_for_window(mainTitle, 20);
    ASSERT_FALSE(window.empty()) << program.log();

    // View, Dock Menu, typed on the keyboard.
    type_keys(window, {"alt+v", "d"});
    std::string xdotool = find_program("xdotool");

    // The program's one other window on the screen.
    std::string frame;
    for (int tries = 0; tries < 100 && frame.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ProgramRun run = run_program({xdotool, "search", "--onlyvisible", "--class", "kelvran"}, "/");
        for (const std::string& id : output_lines(run.out))
            if (id != window) frame = id;
    }
    ASSERT_FALSE(frame.empty()) << program.log();

    // Its names as a desktop reads them: empty, not the program's name; and it is a window of
    // the main window, which a task bar lists in its place.
    ProgramRun names = run_program({xprop, "-id", frame, "WM_NAME", "_NET_WM_NAME"}, "/");
    EXPECT_EQ(names.out, "WM_NAME(STRING) = \n_NET_WM_NAME(UTF8_STRING) = \n");
    ProgramRun owner = run_program({xprop, "-id", frame, "WM_TRANSIENT_FOR"}, "/");
    char expected[64];
    std::snprintf(expected, sizeof expected, "WM_TRANSIENT_FOR(WINDOW): window id # 0x%lx\n",
                  std::stoul(window));
    EXPECT_EQ(owner.out, expected);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    if (find_program("xdotool").empty()) {
        skipReason = "xdotool is not installed";
        return RUN_ALL_TESTS();
    }
    VirtualDisplay display;
    if (!display.running()) {
        skipReason = "Xvfb is not installed or did not start";
        return RUN_ALL_TESTS();
    }
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
