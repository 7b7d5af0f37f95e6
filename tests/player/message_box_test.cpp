// The player's message boxes: texts of the string table, and the engine's boxes, which the
// engine's thread waits for while the main thread shows them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/control/control_interface.h"
#include "player/engine_message_box.h"
#include "player/play_control.h"
#include "player/player_engine.h"
#include "player/player_thread.h"
#include "player/string_message.h"
#include "player/string_table.h"
#include "platform/message_box.h"
#include "tests/player/support/player_test_support.h"

namespace {

// Gives the active modal widget as a QMessageBox, or null when no modal widget is open or it is
// not a message box.
QMessageBox* openBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// Each listed id must give exactly its text. The ids in the second loop, including 0 and
// neighbours of present ids such as 3, 403 and 1403, must give nullptr.
TEST(StringTableTest, HoldsTheTextsExactly) {
    struct Case {
        int32_t id;
        const char* text;
    };
    for (const Case& c : {Case{2, "OK to end this program?"}, Case{10, "Failed to load resource string"},
                          Case{11, "Failed to initiate open dialog"},
                          Case{26, "Choose File Open to load a MIDI"},
                          Case{28, "Unknown Error encountered in file %s line %ld"}, Case{400, " Play"},
                          Case{406, " Forward"}, Case{404, "Next"},
                          Case{1402, "Pause playback, or resume it."},
                          Case{1404, "Play the next song in the list."},
                          Case{1411, "Adjust user defined settings. (All settings are saved when the program ends.)"},
                          Case{1416, "Help topics and license info."}})
        EXPECT_STREQ(load_string(c.id), c.text) << c.id;
    for (int32_t missing : {0, 3, 403, 1403, 5000}) EXPECT_EQ(load_string(missing), nullptr) << missing;
}

TEST(StringMessageTest, ShowsAnErrorBoxWithTheTextAndAnswersOk) {
    QWidget owner;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    // A zero-delay timer fires only once the box's own modal loop runs events. By then the box is
    // open, so the lambda can read it and click Ok. Without the click, show_string_message would
    // never return.
    QTimer::singleShot(0, [&] {
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        parent = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
    });
    // The Error style must produce the Critical icon and the "Error" title, and the owner must
    // become the box's parent.
    EXPECT_EQ(show_string_message(&owner, 26, MessageStyleError | MessageStyleOk, true), MessageAnswerOk);
    EXPECT_EQ(text, QStringLiteral("Choose File Open to load a MIDI"));
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(parent, &owner);
}

TEST(StringMessageTest, MissingStringShowsNothing) {
    // An id with no string returns MessageAnswerError before any box is built.
    EXPECT_EQ(show_string_message(nullptr, 12345, MessageStyleError, true), MessageAnswerError);
    EXPECT_EQ(openBox(), nullptr);
}

TEST(EngineMessageBoxTest, EngineThreadWaitsWhileTheMainThreadShowsTheBox) {
    Watchdog watchdog(20, "an engine message box");
    // Sends show_message_box calls made on another thread to the main thread, which shows the box
    // while the calling thread blocks.
    install_engine_message_box();
    std::atomic<bool> returned{false};
    std::thread engine([&] {
        show_message_box("kelvran.cfg: No such file", "KELVRANDEMION");
        returned = true;
    });
    // wait_for keeps the main thread's events running while it polls, which lets the engine
    // thread's request open the box.
    ASSERT_TRUE(wait_for([] { return openBox() != nullptr; }));
    QMessageBox* box = openBox();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("KELVRANDEMION"));
    EXPECT_EQ(box->text(), QStringLiteral("kelvran.cfg: No such file"));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_TRUE(box->isModal());
    // The predicate never holds, so this only runs events for 100 ms. That gives the engine thread
    // time to return if it did not wait.
    wait_for([] { return false; }, 100);
    EXPECT_FALSE(returned);
    box->button(QMessageBox::Ok)->click();
    // Only the click on Ok releases the engine thread.
    EXPECT_TRUE(wait_for([&] { return bool(returned); }));
    engine.join();
}

// An engine that reports a problem through a box before it plays, as the configuration
// reader does on the first run.
std::atomic<bool> engineInside{false};
// Shows a box first, then polls every millisecond until a Stop arrives. exchange clears each
// command it reads, so any other command is dropped.
int32_t engineWithABox(int32_t, char**) {
    engineInside = true;
    show_message_box("kelvran.cfg: line 1: syntax error", "KELVRANDEMION");
    while (player_engine().pendingCommand.exchange(CommandNone) != CommandStop)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engineInside = false;
    return 0;
}

// Setting a file name lets Play pass its checks and run engineWithABox on the player thread.
class EngineBoxDuringStopTest : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        set_engine_entry(engineWithABox);
        set_current_file_name("song.mid");
    }
};

TEST_F(EngineBoxDuringStopTest, StopClosesAnOpenBoxInsteadOfWaitingForever) {
    Watchdog watchdog(20, "Stop while the engine waits for its box");
    send(CmdPlay);
    ASSERT_TRUE(wait_for([] { return openBox() != nullptr; }));
    // Stop must close the open box. Otherwise the engine never reaches its polling loop and Stop's
    // wait for the engine would never end.
    send(CmdStop);
    EXPECT_FALSE(engineInside);
    EXPECT_EQ(playerItems(), "+-------");
    EXPECT_TRUE(wait_for([] { return openBox() == nullptr; }));
}

TEST_F(EngineBoxDuringStopTest, StopAnswersABoxAskedForWhileItWaits) {
    Watchdog watchdog(20, "Stop while the engine asks for a box");
    send(CmdPlay);
    // The main thread runs no events here, so the engine's request waits in the queue.
    while (!engineInside) std::this_thread::yield();
    // Gives the engine thread time to queue its box request before Stop is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send(CmdStop);
    EXPECT_FALSE(engineInside);
    // After 100 ms of events no box appears, so Stop answered the queued request instead of
    // leaving it to be shown later.
    wait_for([] { return false; }, 100);
    EXPECT_EQ(openBox(), nullptr);
}

}  // namespace
