// The player's main window without a display: its first state, the menus and the button bar,
// File Open, Exit, the About and License boxes, docking, and the hints that follow the pointer.
// Before any Qt header: the engine's patch banks have a member named like Qt's `slots` macro.
#include "engine/driver/engine_run.h"
#include "player/main_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSlider>
#include <QUrl>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/command_dispatcher.h"
#include "engine/control/control_interface.h"
#include "player/dock_state.h"
#include "player/engine_link.h"
#include "player/file_open.h"
#include "player/hint_machinery.h"
#include "player/main_menu.h"
#include "player/play_control.h"
#include "player/player_engine.h"
#include "player/player_settings.h"
#include "player/player_thread.h"
#include "player/screen_fit.h"
#include "player/shared_file_block.h"
#include "player/song_view.h"
#include "player/status_line.h"
#include "player/string_message.h"
#include "platform/thread_priority.h"
#include "tests/player/support/player_test_support.h"

namespace {

// Guards recordedTextList, so a message hook that runs on another thread can append while the test
// reads the list.
std::mutex recordedLock;
std::vector<std::string> recordedTextList;

// Installed with set_string_message_hook in SetUp: only the text is kept, the other arguments are
// ignored, and every message is answered with MessageAnswerOk.
int32_t recordMessage(QWidget*, int32_t, const char* text, int32_t, bool) {
    std::lock_guard<std::mutex> guard(recordedLock);
    recordedTextList.push_back(text);
    return MessageAnswerOk;
}

// Returns a copy taken under the lock, so a caller can compare it with no lock held while other
// threads may still append.
std::vector<std::string> recordedTexts() {
    std::lock_guard<std::mutex> guard(recordedLock);
    return recordedTextList;
}

// Installed as the thread priority hook; every request is ignored and answered with 0.
int32_t ignorePriority(int32_t, int32_t, ThreadId) { return 0; }

// Runs `action` on the modal dialog that the next command opens, once it is shown.
void whenModalShown(std::function<void(QWidget*)> action) {
    // The command that opens the dialog does not return until the dialog is closed, so the action
    // cannot follow send(). Instead, a timer started beforehand fires every 10 ms inside the
    // dialog's own event loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        QWidget* modal = QApplication::activeModalWidget();
        // activeModalWidget can be set before the dialog is shown; waiting until it is visible
        // means the action sees the dialog's final title, folder and geometry.
        if (!modal || !modal->isVisible()) return;
        // The timer is stopped before the action runs, so the action runs once, for the first
        // dialog, even if it opens another. deleteLater is used because the timer is still sending
        // this very signal.
        poll->stop();
        poll->deleteLater();
        action(modal);
    });
    poll->start(10);
}

// The window as the program starts it, with a stand-in engine and recorded message boxes.
class MainWindowTest : public ::testing::Test {
protected:
    // beforeWindow runs after the hooks and the shared file block are set up, but before the
    // MainWindow constructor, so settings it stores are the ones the new window reads
    // (StoredPlayModeTest depends on this).
    void SetUp() override {
        // The temporary folder becomes the working directory. File names the dialogs are given
        // without a folder, and the folder File Open falls back to, therefore both lie inside it.
        ASSERT_EQ(chdir(folder_.path().c_str()), 0);
        // The configuration of the player's engine: no instruments.
        player_engine().run.configurationPlaces = {
            {folder_.write("kelvran.cfg", ""), "the test's", true}};
        set_thread_priority_hook(ignorePriority);
        set_string_message_hook(recordMessage);
        fake_engine::install();
        std::string blockError;
        ASSERT_TRUE(create_shared_file_block(&blockError)) << blockError;
        beforeWindow();
        dispatcher_ = new CommandDispatcher;  // the notifier thread sends through it for good
        // Records every command id the dispatcher handles, in order; handledCount and the exact
        // sequence checked in the Stop test read this list.
        dispatcher_->set_handled_observer([this](int32_t id) { handled_.push_back(id); });
        window_ = new MainWindow(*dispatcher_);
        // Counts calls of the closed handler; Exit and Ctrl+Q each expect exactly one.
        window_->set_closed_handler([this] { ++closed_; });
        // Keyboard and mouse events sent by QTest reach the window only once it is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    }

    // Release is posted before stop_playback, so a fake engine run held on it can end rather than
    // keep the stop waiting. The window is deleted last; tests that delete it themselves leave
    // window_ null, which delete accepts.
    void TearDown() override {
        fake_engine::release.post();
        stop_playback();
        delete window_;
    }

    // Runs before the window is made (stored settings, for example).
    virtual void beforeWindow() {}

    // Goes through the same dispatcher as the menu and the bar, so the command is handled exactly
    // as a click would have it handled.
    void send(int32_t id) { dispatcher_->send(id); }
    // Menu items and bar buttons share one action per id, so this state is what both of them show.
    bool enabled(int32_t id) { return dispatcher_->actions().is_enabled(id); }
    bool checked(int32_t id) { return dispatcher_->actions().is_checked(id); }
    // Counts handled commands with this id, duplicates included; for example, after Play, Stop and
    // Play it returns 2 for 400.
    int handledCount(int32_t id) { return int(std::count(handled_.begin(), handled_.end(), id)); }

    // widgetForAction gives the widget the bar made for the shared action; qobject_cast yields
    // null if that widget is not a tool button.
    QToolButton* barButton(int32_t id) {
        return qobject_cast<QToolButton*>(
            window_->buttonBar()->widgetForAction(dispatcher_->actions().action(id)));
    }
    // Submenus are found by object name, for example id 100 gives "menu100", the File menu.
    QMenu* submenu(int32_t id) {
        return window_->mainMenu()->findChild<QMenu*>(QString("menu%1").arg(id));
    }
    QString status() { return window_->statusLine()->text(); }

    // Holds the configuration, songs and output files each test writes.
    TempDir folder_;
    CommandDispatcher* dispatcher_ = nullptr;
    MainWindow* window_ = nullptr;
    std::vector<int32_t> handled_;
    int closed_ = 0;
};

// The texts of a menu's items, separators as "-".
std::vector<std::string> itemTexts(const QList<QAction*>& actions) {
    // Separators have no text of their own, so they are written as "-" to make each menu's layout
    // comparable as one list.
    std::vector<std::string> texts;
    for (QAction* action : actions)
        texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return texts;
}

using Strings = std::vector<std::string>;

TEST_F(MainWindowTest, FreshStartShowsTheWindowMenusAndItemsInTheirFirstState) {
    // No settings are stored on a fresh start, so the window takes these fixed first coordinates
    // and size.
    EXPECT_EQ(window_->pos(), QPoint(100, 100));
    EXPECT_EQ(window_->size(), QSize(550, 300));
    EXPECT_EQ(window_->windowTitle(), QString("Untitled - KELVRAN powered by veltrona"));

    QMenuBar* menu = window_->mainMenu();
    EXPECT_EQ(itemTexts(menu->actions()),
              (Strings{"&File", "&Player", "Play Mode", "Properties...", "&View", "&Help"}));
    EXPECT_EQ(itemTexts(submenu(100)->actions()), (Strings{"&Open", "&Recent Files", "-", "&Exit"}));
    EXPECT_EQ(itemTexts(submenu(200)->actions()),
              (Strings{"Play", "Stop", "Pause", "-", "Restart", "Next", "Prev", "-", "Skip Forward",
                       "Skip Backward", "-", "Add to Playlist", "Remove from Playlist"}));
    EXPECT_EQ(itemTexts(submenu(415)->actions()), (Strings{"Default", "Load on New", "Playlist"}));
    EXPECT_EQ(itemTexts(submenu(306)->actions()),
              (Strings{"&Dock Menu", "&View Menu", "D&ock Status", "V&iew Status"}));
    EXPECT_EQ(itemTexts(submenu(416)->actions()), (Strings{"&About", "&License"}));

    // Of the commands 400 to 409, only 400 is enabled at start.
    EXPECT_TRUE(enabled(400));
    for (int32_t id = 401; id <= 409; ++id) EXPECT_FALSE(enabled(id)) << id;
    // The bar shows the same states as the menu.
    EXPECT_TRUE(barButton(400)->isEnabled());
    EXPECT_FALSE(barButton(401)->isEnabled());
    EXPECT_TRUE(checked(308));
    EXPECT_TRUE(checked(310));
    EXPECT_TRUE(checked(501));
    EXPECT_FALSE(checked(502));
    EXPECT_FALSE(checked(503));
    // The play modes are radio items: one at a time.
    QActionGroup* modes = dispatcher_->actions().action(501)->actionGroup();
    // The three play modes, 501 to 503, share one exclusive group, so checking one unchecks the
    // other two.
    ASSERT_NE(modes, nullptr);
    EXPECT_TRUE(modes->isExclusive());
    EXPECT_EQ(modes->actions().size(), 3);

    // The bar directly below the menu, the status line along the bottom, the song view
    // filling the client between them.
    EXPECT_EQ(status(), QString("KELVRAN"));
    QWidget* bar = window_->buttonBar();
    QWidget* client = window_->client();
    QWidget* statusLine = window_->statusLine();
    // mapTo gives each part's top inside the window. For example, with a menu 20 high and a bar 26
    // high, the bar starts at y 20, the client at y 46, and the status line ends at the window's
    // height.
    EXPECT_EQ(bar->mapTo(window_, QPoint(0, 0)).y(), menu->height());
    EXPECT_EQ(client->mapTo(window_, QPoint(0, 0)).y(), menu->height() + bar->height());
    EXPECT_EQ(statusLine->mapTo(window_, QPoint(0, 0)).y() + statusLine->height(),
              window_->height());
    // The song view covers the whole client area, offset zero.
    EXPECT_EQ(window_->songView()->geometry(), client->rect());
    EXPECT_EQ(bar->width(), window_->width());
}

// Stores 1002 under Settings/playmode before the window is built; the window is then expected to
// check 503 and neither of the other modes.
class StoredPlayModeTest : public MainWindowTest {
    void beforeWindow() override {
        QSettings store(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANDEMON"));
        store.setValue(QStringLiteral("Settings/playmode"), 1002);
    }
};

TEST_F(StoredPlayModeTest, ChecksOnlyTheStoredPlayMode) {
    EXPECT_FALSE(checked(501));
    EXPECT_FALSE(checked(502));
    EXPECT_TRUE(checked(503));
}

TEST_F(MainWindowTest, ButtonBarHoldsElevenItemsWithTheirPictures) {
    struct Item {
        int32_t id, bitmap, size;
    };
    // Separators carry id 65535 and bitmap 10041; Open's picture is 20 pixels square and the
    // others 16. A size of 0 marks the entries with no icon to check.
    const std::vector<Item> expected = {
        {101, 201, 20}, {65535, 10041, 0}, {400, 203, 16}, {401, 204, 16},
        {402, 205, 16}, {65535, 10041, 0}, {405, 206, 16}, {404, 404, 16},
        {65535, 10041, 0}, {407, 407, 16}, {406, 406, 16}};
    QList<QAction*> items = window_->buttonBar()->actions();
    // The items are compared by position, so an item added or moved shifts every later
    // expectation.
    ASSERT_EQ(items.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        QAction* item = items[qsizetype(i)];
        EXPECT_EQ(item->property("commandId").toInt(), expected[i].id) << i;
        EXPECT_EQ(item->property("bitmap").toInt(), expected[i].bitmap) << i;
        EXPECT_EQ(item->isSeparator(), expected[i].id == 65535) << i;
        if (expected[i].size) {
            // Each picture must come in exactly one size, the one listed.
            QList<QSize> sizes = item->icon().availableSizes();
            ASSERT_EQ(sizes.size(), 1) << i;
            EXPECT_EQ(sizes[0], QSize(expected[i].size, expected[i].size)) << i;
            // The menu keeps its items plain.
            EXPECT_FALSE(item->isIconVisibleInMenu()) << i;
        }
    }
}

TEST_F(MainWindowTest, BarButtonsSendTheMenuCommands) {
    // A real file is set first, so Play has something to start.
    set_current_file_name(folder_.write("song.mid", song_bytes(1)).c_str());
    // started is reset before the click, so the wait below sees this start and not an earlier one.
    fake_engine::started.reset();
    QTest::mouseClick(barButton(400), Qt::LeftButton);
    ASSERT_TRUE(fake_engine::started.wait(5000));
    EXPECT_EQ(handledCount(400), 1);
    // While a song plays, Play is off and Stop is on, in the menu state and on the bar alike; Stop
    // swaps them back.
    EXPECT_FALSE(enabled(400));
    EXPECT_TRUE(barButton(401)->isEnabled());

    QTest::mouseClick(barButton(401), Qt::LeftButton);
    EXPECT_EQ(handledCount(401), 1);
    EXPECT_EQ(enginePlaying, 0);
    EXPECT_TRUE(barButton(400)->isEnabled());
    EXPECT_FALSE(barButton(401)->isEnabled());
}

// File Open: where the dialog starts, and what OK and Cancel do.
TEST_F(MainWindowTest, FileOpenStartsInTheCurrentFilesFolderWithTheMidiFilter) {
    // Three cases: an existing file opens its own folder; a missing file and an empty name both
    // fall back to the working directory, which SetUp made the temporary folder.
    std::string songs = folder_.path() + "/songs";
    std::filesystem::create_directory(songs);
    std::string existing = folder_.write("songs/a.mid", song_bytes(1));
    struct Case {
        std::string currentFile;
        QString folder;
    };
    const std::vector<Case> cases = {
        {existing, QString::fromStdString(songs)},
        {songs + "/missing.mid", QDir::currentPath()},
        {"", QDir::currentPath()},
    };
    for (const Case& c : cases) {
        set_current_file_name(c.currentFile.c_str());
        QString title, button, folder;
        QStringList filters;
        // Each case installs a new watcher, because a watcher ends after the first dialog it sees.
        whenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            button = dialog->labelText(QFileDialog::Accept);
            folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            // Rejecting is Cancel, which is why the current file stays and no Play is handled.
            dialog->reject();
        });
        send(101);
        EXPECT_EQ(title, QString("Open"));
        EXPECT_EQ(button, QString("&Open"));
        EXPECT_EQ(folder, c.folder) << c.currentFile;
        EXPECT_EQ(filters, (QStringList{"MIDI files (*.mid *.midi *.kar *.rmi)", "All files (*)"}));
        // Cancel: the file stays, and nothing plays.
        EXPECT_STREQ(currentFileName, c.currentFile.c_str());
        EXPECT_EQ(handledCount(400), 0);
    }
    // Not one of the three cases may have started the engine.
    EXPECT_EQ(fake_engine::calls(), 0);
}

TEST_F(MainWindowTest, FileOpenConfirmedPlaysTheChosenFiles) {
    std::string first = folder_.write("b.mid", song_bytes(1));
    std::string second = folder_.write("c.kar", song_bytes(1));
    // The dialog must accept several existing files; the quoted names are relative to the folder
    // it opens in, here the working directory.
    whenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->selectFile(QString("\"b.mid\" \"c.kar\""));
        static_cast<QDialog*>(dialog)->accept();
    });
    fake_engine::started.reset();
    send(101);
    ASSERT_TRUE(fake_engine::started.wait(5000));
    // Only the first chosen file is started, and it becomes the current file. Both go into the
    // play list, and each entry's tooltip holds the full path.
    EXPECT_EQ(fake_engine::arguments(0).back(), first);
    EXPECT_STREQ(currentFileName, first.c_str());
    ASSERT_EQ(window_->songView()->playList()->count(), 2);
    EXPECT_EQ(window_->songView()->playList()->item(1)->toolTip().toStdString(), second);
    EXPECT_TRUE(enabled(404));  // the second follows
}

TEST_F(MainWindowTest, FileOpenRefusesAPathLongerThanPlayTakesAndSaysSo) {
    // 255 bytes: one more than Play takes.
    std::string folder = folder_.path() + "/" + std::string(254 - folder_.path().size() - 7, 'f');
    std::filesystem::create_directory(folder);
    std::string chosen = folder + "/ab.mid";
    // LongestFilePath + 1 is 255, so this path is exactly one byte over what Play takes.
    ASSERT_EQ(chosen.size(), size_t(LongestFilePath + 1));
    { std::ofstream(chosen) << song_bytes(1); }
    set_current_file_name("before.mid");
    whenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(chosen));
        static_cast<QDialog*>(dialog)->accept();
    });
    send(101);
    // Exactly one message, the too-long text; the current file stays "before.mid" and nothing is
    // played.
    ASSERT_EQ(recordedTexts(), std::vector<std::string>{FilePathTooLongText});
    EXPECT_STREQ(currentFileName, "before.mid");
    EXPECT_EQ(handledCount(400), 0);
}

TEST_F(MainWindowTest, ExitClosesTheWindowAndItsDestructionSavesTheSettings) {
    // Choosing mode 503 sets player_settings.playmode to 1002 at once, in memory.
    send(503);
    EXPECT_EQ(player_settings.playmode, 1002);
    // Exit only closes and hides the window; nothing is written to the stored settings until the
    // window object is destroyed.
    send(102);
    EXPECT_EQ(closed_, 1);
    EXPECT_FALSE(window_->isVisible());
    QSettings before(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANDEMON"));
    EXPECT_FALSE(before.contains(QStringLiteral("Settings/playmode")));  // not before the end

    delete window_;
    window_ = nullptr;
    QSettings after(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANDEMON"));
    // The destructor writes the play mode and also the output file, here "output.wav".
    EXPECT_EQ(after.value(QStringLiteral("Settings/playmode")).toInt(), 1002);
    EXPECT_EQ(after.value(QStringLiteral("Settings/output file")).toString(),
              QString("output.wav"));
}

TEST_F(MainWindowTest, AboutAndLicenseBoxesAreModalAndNameTheLicence) {
    struct Case {
        int32_t command;
        const char* dialog;
        const char* text;
    };
    // The About box (305) must name the version and be "dialog3000"; the License box (306) must
    // contain the licence identifier and be "dialog3001".
    for (const Case& c : {Case{305, "dialog3000", "KELVRAN " KELVRAN_VERSION},
                          Case{306, "dialog3001", "GPL-2.0-or-later"}}) {
        QString name, text;
        QWidget* owner = nullptr;
        int textHeight = 0, neededHeight = 0, textBottom = 0, boxHeight = 0;
        whenModalShown([&](QWidget* modal) {
            name = modal->objectName();
            owner = modal->parentWidget();
            auto* label = modal->findChild<QLabel*>(QStringLiteral("text"));
            text = label->text();
            // All of the text fits at the size the box opens with.
            textHeight = label->height();
            // heightForWidth is the height the wrapped text needs at the label's width; a label
            // any shorter would cut off lines.
            neededHeight = label->heightForWidth(label->width());
            textBottom = label->mapTo(modal, QPoint(0, label->height())).y();
            boxHeight = modal->height();
            // Accepting closes the box, so send() returns and the captured values can be checked.
            static_cast<QDialog*>(modal)->accept();
        });
        send(c.command);
        EXPECT_EQ(name, QString(c.dialog));
        // Both boxes are owned by the client widget, not by the main window itself.
        EXPECT_EQ(owner, window_->client());
        EXPECT_TRUE(text.contains(QString(c.text))) << text.toStdString();
        EXPECT_GE(textHeight, neededHeight) << c.dialog;
        EXPECT_LE(textBottom, boxHeight) << c.dialog;
    }
}

// Docking: the state of one dockable window, as the user sees it.
std::string dockState(const DockRecord& record, QWidget* mainWindow) {
    // A float frame takes precedence over docked. The EXPECTs check that the window really sits in
    // the float frame, or in the main window when docked; they report a mismatch but do not change
    // the result.
    QWidget* window = record.window;
    std::string where = record.floatFrame ? "floating" : record.docked ? "docked" : "hidden";
    if (record.floatFrame) {
        EXPECT_EQ(window->window(), record.floatFrame.data());
    }
    if (record.docked) {
        EXPECT_EQ(window->window(), mainWindow);
    }
    if (where == "hidden") return where;
    // For example, a docked bar that is not visible gives "docked unseen"; "hidden" never carries
    // a visibility suffix.
    return where + (window->isVisible() ? " shown" : " unseen");
}

// Read from the table: Dock switches between docked and floating and keeps the visibility. While
// floating, View switches between shown and unseen. While docked, View hides and then brings the
// window back docked and shown; Dock from hidden docks it unseen.
TEST_F(MainWindowTest, DockAndViewCommandsFollowTheStateTableForBothWindows) {
    struct Step {
        bool dock;  // else View
        const char* state;
    };
    // Every transition of the table, from the first state on.
    const std::vector<Step> steps = {
        {true, "floating shown"},  {true, "docked shown"},     {false, "hidden"},
        {false, "docked shown"},   {true, "floating shown"},   {false, "floating unseen"},
        {false, "floating shown"}, {false, "floating unseen"}, {true, "docked unseen"},
        {true, "floating unseen"}, {true, "docked unseen"},    {false, "hidden"},
        {true, "docked unseen"},   {false, "hidden"},          {false, "docked shown"},
    };
    struct Window {
        DockRecord* record;
        int32_t dock, view;
    };
    // Both dockable windows run the same table; it ends in "docked shown", its start, so the bar
    // is back in place before the status line is tested.
    for (Window w :
         {Window{&window_->barDock(), 307, 308}, Window{&window_->statusDock(), 309, 310}}) {
        ASSERT_EQ(dockState(*w.record, window_), "docked shown");
        for (size_t i = 0; i < steps.size(); ++i) {
            send(steps[i].dock ? w.dock : w.view);
            std::string state = dockState(*w.record, window_);
            EXPECT_EQ(state, steps[i].state) << "command " << w.dock << " step " << i;
            // View's check mark must match what the user sees: checked exactly when the state ends
            // in "shown".
            EXPECT_EQ(checked(w.view), state.ends_with("shown"))
                << "command " << w.dock << " step " << i;
        }
    }
}

TEST_F(MainWindowTest, FloatingBarLeavesTheFrameAndSitsLeftOfItBottomAligned) {
    // The main window is moved to x 700, leaving room on its left for the floating bar.
    window_->move(700, 100);
    QTest::qWait(20);
    QWidget* bar = window_->buttonBar();
    const int barWidth = bar->width();
    const int clientHeight = window_->client()->height();

    send(307);
    FloatFrame* frame = window_->barDock().floatFrame;
    ASSERT_NE(frame, nullptr);
    QTest::qWait(20);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->windowTitle().isEmpty());
    // A window of the main frame's own, not one a task bar lists beside it, that cannot be
    // maximised.
    EXPECT_EQ(frame->windowType(), Qt::Tool);
    EXPECT_EQ(frame->windowHandle()->transientParent(), window_->windowHandle());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes keep the frame from being resized.
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    // As wide as its buttons.
    EXPECT_EQ(frame->width(), bar->sizeHint().width());
    EXPECT_LT(frame->width(), barWidth);
    // The frame's right edge touches the main window's left edge at 700, and the two bottoms line
    // up.
    EXPECT_EQ(frame->x(), 700 - frame->width());
    EXPECT_EQ(frame->y() + frame->height(), window_->y() + window_->height());
    EXPECT_GT(window_->client()->height(), clientHeight);  // the frame no longer keeps room
    EXPECT_TRUE(checked(308));

    // Closing the float frame hides it, as View does; View shows it again.
    EXPECT_TRUE(frame->close());
    // The close reaches View's check mark only through events, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE(wait_for([this] { return !checked(308); }));
    EXPECT_FALSE(frame->isVisible());
    send(308);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(checked(308));

    // Dock again returns the bar under the menu; the frame pointer turns null once the frame is
    // gone, and the client gets back its first height.
    send(307);
    QTest::qWait(20);
    EXPECT_TRUE(window_->barDock().floatFrame.isNull());
    EXPECT_EQ(bar->window(), window_);
    EXPECT_EQ(bar->mapTo(window_, QPoint(0, 0)).y(), window_->mainMenu()->height());
    EXPECT_EQ(window_->client()->height(), clientHeight);
}

// Each corner is (main x - width, main bottom - height) with negative values raised to 0. For
// example, 700 - 200 = 500 and 100 + 300 - 40 = 360; in the last case x is 300 - 100 = 200 and y
// is -200 + 100 - 40 = -140, which becomes 0.
TEST(FloatPositionTest, StaysOnTheScreen) {
    struct Case {
        QRect mainFrame;
        int width, height;
        QPoint corner;
    };
    const std::vector<Case> cases = {
        {QRect(700, 100, 550, 300), 200, 40, QPoint(500, 360)},
        {QRect(100, 100, 550, 300), 550, 40, QPoint(0, 360)},    // would start left of the screen
        {QRect(0, 100, 550, 300), 30, 40, QPoint(0, 360)},       // main frame at the left edge
        {QRect(300, -200, 550, 100), 100, 40, QPoint(200, 0)},   // would start above the screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(float_position(c.mainFrame, c.width, c.height), c.corner) << c.mainFrame.x();
}

// Hints: the pointer is moved as a user moves it.
class HintTest : public MainWindowTest {
protected:
    // A default QPoint moves the pointer to the widget's centre, as QTest::mouseMove does when no
    // position is given.
    void moveTo(QWidget* widget, QPoint position = QPoint()) { QTest::mouseMove(widget, position); }
    // "(none)" stands in for a missing popup, so a failed comparison still prints readable text.
    QString popupText() { return hint_popup() ? hint_popup()->text() : QString("(none)"); }
};

TEST_F(HintTest, PlayButtonShowsItsHintAtOnceAndItsLabelAfterOneSecond) {
    QElapsedTimer clock;
    clock.start();  // before the move, so that the wait measured is never shorter than the real one
    moveTo(barButton(400));
    // The status line changes as soon as the pointer arrives, but the popup waits.
    EXPECT_EQ(status(), QString("Play currently loaded MIDI file."));
    EXPECT_EQ(hint_popup(), nullptr);

    ASSERT_TRUE(wait_for([] { return hint_popup() != nullptr; }, 3000));
    // At least one second must pass between the move and the popup.
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(popupText(), QString(" Play"));
    EXPECT_TRUE(hint_popup()->isVisible());
    // Just below the button, not over it.
    QPoint buttonCorner = barButton(400)->mapToGlobal(QPoint(0, barButton(400)->height()));
    // The popup starts at the button's left edge and less than 8 pixels below its bottom edge, so
    // it never covers the button.
    EXPECT_EQ(hint_popup()->x(), buttonCorner.x());
    EXPECT_GE(hint_popup()->y(), buttonCorner.y());
    EXPECT_LT(hint_popup()->y(), buttonCorner.y() + 8);

    // Once armed, the next button's label replaces the popup at once.
    moveTo(barButton(401));
    EXPECT_EQ(status(), QString("Stop playback."));
    EXPECT_EQ(popupText(), QString(" Stop"));

    // A separator changes no hint, but the popup goes.
    QToolBar* bar = window_->buttonBar();
    // Index 5 is the second separator, after the Pause button (positions 0 to 4: Open, a
    // separator, Play, Stop, Pause).
    QAction* separator = bar->actions()[5];
    ASSERT_TRUE(separator->isSeparator());
    moveTo(bar, bar->actionGeometry(separator).center());
    EXPECT_EQ(status(), QString("Stop playback."));
    EXPECT_EQ(hint_popup(), nullptr);
    moveTo(barButton(405));
    // The popup is gone after the separator, but it comes back for Prev without a new one-second
    // wait.
    EXPECT_EQ(popupText(), QString("Prev"));

    // Leaving the bar removes the popup within 300 ms and restores the status line.
    moveTo(window_->songView());
    clock.restart();
    ASSERT_TRUE(wait_for([] { return hint_popup() == nullptr; }, 2000));
    // The popup must go within 300 ms; the extra 250 ms allows one pointer check and a slow
    // machine.
    EXPECT_LE(clock.elapsed(), 300 + 250);  // one look at the pointer, and a busy machine
    EXPECT_EQ(status(), QString("KELVRAN"));
    // Leaving the bar disarms the hints, so the next button waits the full second again.
    EXPECT_EQ(window_->barHints().record().armed, 0);

    // Back on the bar, the wait starts again.
    moveTo(barButton(402));
    EXPECT_EQ(status(), QString("Pause playback, or resume it."));
    EXPECT_EQ(hint_popup(), nullptr);
}

TEST_F(HintTest, PointerThatLeavesBeforeTheSecondGetsNoPopup) {
    moveTo(barButton(404));
    EXPECT_EQ(status(), QString("Play the next song in the list."));
    moveTo(window_->songView());
    // A predicate that is never true makes wait_for take its whole 1300 ms, more than the
    // one-second delay.
    wait_for([] { return false; }, 1300);
    EXPECT_EQ(hint_popup(), nullptr);
    EXPECT_EQ(status(), QString("KELVRAN"));
    // The delay timer must have stopped when the pointer left, not merely expired without a popup.
    EXPECT_FALSE(window_->barHints().delayRunning());
}

TEST_F(HintTest, MainMenuEntriesShowHintsAndNoPopup) {
    struct Case {
        int32_t id;
        const char* hint;
    };
    const std::vector<Case> cases = {
        {100, "Load MIDI Files."},
        {200, "Player Controls."},
        {415, "Select the way successive MIDIs are handled."},
        {411, "Adjust user defined settings. (All settings are saved when the program ends.)"},
        {306, "Change settings of dockable windows."},
        {416, "Help topics and license info."},
    };
    QMenuBar* menu = window_->mainMenu();
    for (const Case& c : cases) {
        QAction* entry = nullptr;
        // Top-level menu bar entries are found by their commandId property, not by text, since the
        // Properties entry has no submenu.
        for (QAction* action : menu->actions())
            if (action->property("commandId").toInt() == c.id) entry = action;
        ASSERT_NE(entry, nullptr) << c.id;
        moveTo(menu, menu->actionGeometry(entry).center());
        EXPECT_EQ(status(), QString(c.hint)) << c.id;
    }
    // After hovering every entry, and longer than the button delay, still no popup: menu entries
    // give status hints only.
    wait_for([] { return false; }, 1300);
    EXPECT_EQ(hint_popup(), nullptr);
}

TEST_F(HintTest, LongestHintNeitherWidensTheWindowNorKeepsItWide) {
    const QString longest("Adjust user defined settings. (All settings are saved when the program ends.)");
    QMenuBar* menu = window_->mainMenu();
    QAction* properties = nullptr;
    for (QAction* action : menu->actions())
        if (action->property("commandId").toInt() == 411) properties = action;
    ASSERT_NE(properties, nullptr);
    moveTo(menu, menu->actionGeometry(properties).center());
    ASSERT_EQ(status(), longest);
    // textWidth is the longest hint's width in the status line's font; half of it gives a window
    // certainly narrower than the hint.
    const int textWidth = window_->statusLine()->fontMetrics().horizontalAdvance(longest);

    // Narrower than the hint: the window takes the width it is given, the hint is cut.
    const int narrow = textWidth / 2;
    window_->resize(narrow, MainWindowHeight);
    QTest::qWait(50);
    EXPECT_EQ(window_->width(), narrow);
    // The minimum size hint stays below the narrow width, so the hint's length does not force a
    // wider window.
    EXPECT_LT(window_->minimumSizeHint().width(), narrow);
    EXPECT_EQ(status(), longest);
    // The status line keeps the full hint text but no more than the window's width; the rest is
    // cut.
    EXPECT_LE(window_->statusLine()->width(), narrow);

    // A long hint shown in a narrow window leaves its width alone too.
    moveTo(barButton(101));
    moveTo(barButton(405));
    EXPECT_EQ(status(), QString("Play the previous song in the list, or the current one again from its start."));
    QTest::qWait(50);
    EXPECT_EQ(window_->width(), narrow);
}

TEST_F(HintTest, PopupGoesWhenAModalBoxOpens) {
    // The popup is allowed to appear before the box opens, so the test can check that the box
    // removes it.
    moveTo(barButton(400));
    ASSERT_TRUE(wait_for([] { return hint_popup() != nullptr; }, 3000));
    bool shownOverTheBox = true;
    whenModalShown([&](QWidget* modal) {
        // Read when the box is first seen visible; the popup must already be gone by then.
        shownOverTheBox = hint_popup() && hint_popup()->isVisible();
        static_cast<QDialog*>(modal)->accept();
    });
    send(305);
    // The About box opened while the popup was up, and the popup did not stay over it.
    EXPECT_FALSE(shownOverTheBox);
    // The pointer still rests on the button: no popup comes back by itself.
    wait_for([] { return false; }, 1300);
    EXPECT_EQ(hint_popup(), nullptr);
}

// --- What plays, and how it is controlled ------------------------------------------------

TEST_F(MainWindowTest, TitleStateAndStatusLineSayWhatPlays) {
    // The file name has a space, to show that the title, labels and status line keep it whole,
    // without its extension.
    set_current_file_name(folder_.write("Night Song.mid", song_bytes(1)).c_str());
    fake_engine::started.reset();
    send(400);
    ASSERT_TRUE(fake_engine::started.wait(5000));
    SongView* view = window_->songView();
    // With a song, the title uses an em dash and no tagline, unlike the "Untitled" title at start.
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("Night Song — KELVRAN"));
    EXPECT_EQ(view->nameLabel()->text(), QString("Night Song"));
    EXPECT_EQ(view->stateLabel()->text(), QString("Playing"));
    EXPECT_EQ(status(), QString("Playing: Night Song"));
    ASSERT_EQ(view->playList()->count(), 1);
    // The entry that plays is shown in bold.
    EXPECT_TRUE(view->playList()->item(0)->font().bold());  // the entry that plays

    // Pause (402) is a check item; Stop clears it and sets the state to "Stopped".
    send(402);
    EXPECT_EQ(view->stateLabel()->text(), QString("Paused"));
    EXPECT_TRUE(checked(402));
    EXPECT_EQ(status(), QString("Paused: Night Song"));
    send(401);
    EXPECT_EQ(view->stateLabel()->text(), QString("Stopped"));
    EXPECT_FALSE(checked(402));
    // The song stays the window's until another is chosen.
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("Night Song — KELVRAN"));
}

TEST_F(MainWindowTest, KeysAndMediaKeysControlThePlayer) {
    set_current_file_name(folder_.write("song.mid", song_bytes(1)).c_str());
    // Space plays from wherever the focus is, the play list included.
    window_->songView()->playList()->setFocus();
    // The first Space, sent to the window while the list has focus, plays; the second, sent to the
    // list itself, pauses (devicePaused 1), and the media play/pause key resumes.
    fake_engine::started.reset();
    QTest::keyClick(window_, Qt::Key_Space);
    ASSERT_TRUE(fake_engine::started.wait(5000));
    QTest::keyClick(window_->songView()->playList(), Qt::Key_Space);
    EXPECT_EQ(devicePaused, 1);
    // Keys without a character are typed as they are.
    QTest::sendKeyEvent(QTest::Click, window_, Qt::Key_MediaTogglePlayPause, QString(), Qt::NoModifier);
    EXPECT_EQ(devicePaused, 0);

    struct Case {
        int key;
        int32_t command;
    };
    for (const Case& c : {Case{Qt::Key_Right, CommandSkipForward}, Case{Qt::Key_Left, CommandSkipBackward},
                          Case{Qt::Key_P, CommandPrevious}}) {
        // pendingCommand is cleared before each key, so a value left by the previous key cannot
        // pass the check.
        player_engine().pendingCommand = CommandNone;
        QTest::keyClick(window_, Qt::Key(c.key));
        EXPECT_EQ(player_engine().pendingCommand, c.command) << c.key;
    }
    player_engine().pendingCommand = CommandNone;
    // Only one song is loaded, so Next is disabled and its key leaves pendingCommand untouched.
    QTest::keyClick(window_, Qt::Key_N);  // no next song: Next is off, and so is its key
    EXPECT_EQ(player_engine().pendingCommand, CommandNone);
    QTest::sendKeyEvent(QTest::Click, window_, Qt::Key_MediaStop, QString(), Qt::NoModifier);
    EXPECT_EQ(enginePlaying, 0);

    // The standard Open shortcut must open "openDialog" and Ctrl+P must open "dialog10000"; each
    // dialog is rejected so the key's command returns.
    for (auto [key, dialog] : {std::pair{QKeySequence(QKeySequence::Open), "openDialog"},
                               std::pair{QKeySequence(Qt::CTRL | Qt::Key_P), "dialog10000"}}) {
        QString opened;
        whenModalShown([&opened](QWidget* modal) {
            opened = modal->objectName();
            static_cast<QDialog*>(modal)->reject();
        });
        QTest::keySequence(window_, key);
        EXPECT_EQ(opened, QString(dialog));
        // As a desktop does once a dialog has gone.
        window_->activateWindow();
        // Keys sent after the dialog must reach an active main window again.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    }
    // Ctrl+Q closes the window through the closed handler exactly once.
    QTest::keyClick(window_, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(closed_, 1);
}

// A drop as a file manager makes it: the window takes the files' URLs.
void dropFiles(QWidget* target, const std::vector<std::string>& paths) {
    // The mime data lives on the stack for both events, which only hold pointers to it.
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data.setUrls(urls);
    QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // The window must accept the enter event with file URLs; otherwise a real drag would never
    // reach the drop.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
}

TEST_F(MainWindowTest, DroppedFilesPlayAsThePlayModeSays) {
    std::string a = folder_.write("a.mid", song_bytes(1)), b = folder_.write("b.mid", song_bytes(1));
    fake_engine::started.reset();
    // The drop goes to the top-level widget holding the name label, as a drop anywhere on the
    // window would.
    dropFiles(window_->songView()->nameLabel()->window(), {a, b});
    ASSERT_TRUE(fake_engine::started.wait(5000));
    // Of the dropped files, only the first starts; both appear in the list.
    EXPECT_EQ(fake_engine::arguments(0).back(), a);
    EXPECT_EQ(window_->songView()->playList()->count(), 2);

    // While the list plays, the Default mode appends what is dropped on the list.
    std::string c = folder_.write("c.mid", song_bytes(1));
    // The second drop goes to the list's viewport, where drag events arrive in a list view.
    dropFiles(window_->songView()->playList()->viewport(), {c});
    EXPECT_EQ(window_->songView()->playList()->count(), 3);
    // The engine was started only once: the third file joins the list without interrupting the
    // song.
    EXPECT_EQ(fake_engine::calls(), 1);
}

TEST_F(MainWindowTest, PlaylistModeAddsRemovesAndPlaysEntriesOfTheList) {
    // 503 selects the playlist mode, under which Add to Playlist fills the list without playing
    // anything.
    send(503);
    std::vector<std::string> songs = {folder_.write("a.mid", song_bytes(1)), folder_.write("b.mid", song_bytes(1)),
                                      folder_.write("c.mid", song_bytes(1))};
    whenModalShown([](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QString("Add to Playlist"));
        dialog->selectFile(QString("\"a.mid\" \"b.mid\" \"c.mid\""));
        static_cast<QDialog*>(dialog)->accept();
    });
    send(408);
    PlayListView* list = window_->songView()->playList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(fake_engine::calls(), 0);  // added, not played
    EXPECT_TRUE(enabled(404));

    list->item(1)->setSelected(true);
    // Remove from Playlist (409) removes the selected entry b; the Delete key in the focused list
    // then removes a, which leaves c.
    send(409);
    ASSERT_EQ(list->count(), 2);
    list->item(0)->setSelected(true);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->toolTip().toStdString(), songs[2]);

    fake_engine::started.reset();
    // doItemsLayout makes visualItemRect valid immediately, rather than after the next event loop
    // pass.
    list->doItemsLayout();
    QRect entry = list->visualItemRect(list->item(0));
    ASSERT_FALSE(entry.isEmpty());
    // A double-click is a click and a second one at once.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    ASSERT_TRUE(fake_engine::started.wait(5000));
    // Double-clicking the one entry left plays it, so c is the file passed to the engine.
    EXPECT_EQ(fake_engine::arguments(0).back(), songs[2]);
}

// --- The window's state from one run to the next -----------------------------------------

TEST_F(MainWindowTest, PlaceBarsRecentFilesAndVolumeAreKeptForTheNextRun) {
    // The watchdog limits the whole test to 60 seconds in case a real engine run hangs.
    Watchdog watchdog(60, "a run and the next");
    set_engine_entry(nullptr);  // the engine itself: songs it starts are the recent files
    // Output 'r' with a file under the temporary folder, so the real engine writes to out.raw
    // rather than playing on a device.
    player_settings.output = 'r';
    std::snprintf(player_settings.outputFile, OutputFileSize, "%s", folder_.file("out.raw").c_str());
    std::string song = folder_.write("kept.mid", song_bytes(0.2));
    play_files({song});
    // The run is over when the engine is not playing and no play request is pending; the extra 100
    // ms lets the window take in the recent-files update.
    ASSERT_TRUE(wait_for([] { return enginePlaying == 0 && !playRequest.posted(); }, 10000));
    wait_for([] { return false; }, 100);
    ASSERT_EQ(window_->recentFilesMenu()->actions().value(0)->toolTip().toStdString(), song);

    window_->move(130, 90);
    window_->resize(600, 360);
    window_->songView()->volumeSlider()->setValue(30);
    send(309);  // the status line floats
    send(308);  // the bar is hidden
    // The floating status line's corner is recorded before Exit, to be compared with the one the
    // next window opens at.
    QPoint statusCorner = window_->statusDock().floatFrame->geometry().topLeft();
    send(102);
    // Deleting the window writes its settings; the next window uses the same dispatcher, as the
    // program would on its next run.
    delete window_;
    window_ = nullptr;

    window_ = new MainWindow(*dispatcher_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    EXPECT_EQ(window_->pos(), QPoint(130, 90));
    EXPECT_EQ(window_->size(), QSize(600, 360));
    EXPECT_EQ(window_->songView()->volumeSlider()->value(), 30);
    // The volume is restored both on the slider and in playback itself.
    EXPECT_EQ(playback_volume(), 30);
    ASSERT_FALSE(window_->statusDock().floatFrame.isNull());
    EXPECT_TRUE(window_->statusDock().floatFrame->isVisible());
    EXPECT_EQ(window_->statusDock().floatFrame->geometry().topLeft(), statusCorner);
    EXPECT_FALSE(window_->buttonBar()->isVisible());
    EXPECT_FALSE(checked(308));
    EXPECT_EQ(window_->recentFilesMenu()->actions().value(0)->toolTip().toStdString(), song);
    // The playback volume is set back to 100 for the tests that follow.
    set_playback_volume(100);
}

TEST_F(MainWindowTest, FloatFramesOpenApartAndOnTheScreen) {
    // At x 0, float_position would give both frames x 0, so opening them must place them apart.
    window_->move(0, 100);  // no room on the left: both would open at x 0
    QTest::qWait(20);
    send(307);
    send(309);
    FloatFrame* bar = window_->barDock().floatFrame;
    FloatFrame* status = window_->statusDock().floatFrame;
    ASSERT_TRUE(bar && status);
    QRect screen = window_->screen()->availableGeometry();
    // The frames may not overlap, and both must lie inside the screen's available area.
    EXPECT_FALSE(bar->frameGeometry().intersects(status->frameGeometry()));
    EXPECT_TRUE(screen.contains(bar->frameGeometry()));
    EXPECT_TRUE(screen.contains(status->frameGeometry()));
}

TEST_F(MainWindowTest, DraggingTheStatusLineTakesItOutAndBackIn) {
    StatusLine* line = window_->statusLine();
    // The grab point is 10 pixels in, at mid-height; the test checks that this point stays under
    // the pointer after the move.
    QPoint grabbed = line->mapToGlobal(QPoint(10, line->height() / 2));
    QTest::mousePress(line, Qt::LeftButton, {}, line->mapFromGlobal(grabbed));
    QPoint away = grabbed + QPoint(40, 150);
    // The move is made in two steps: first part of the way, then to the final position 40 right
    // and 150 down.
    QTest::mouseMove(line, line->mapFromGlobal(grabbed + QPoint(20, 75)));
    QTest::mouseMove(line, line->mapFromGlobal(away));
    FloatFrame* frame = window_->statusDock().floatFrame;
    ASSERT_NE(frame, nullptr);
    // The pointer holds the line where it took it.
    EXPECT_EQ(line->mapToGlobal(QPoint(10, line->height() / 2)), away);
    // Releasing away from the window leaves the line floating and still visible (View checked).
    QTest::mouseRelease(line, Qt::LeftButton, {}, line->mapFromGlobal(away));
    EXPECT_FALSE(window_->statusDock().floatFrame.isNull());
    EXPECT_TRUE(checked(310));

    // Dragged onto the main window, it docks again.
    QPoint start = line->mapToGlobal(QPoint(10, 5));
    // Dropping it on the main window's centre must dock it again, at the bottom of the window.
    QPoint over = window_->mapToGlobal(window_->rect().center());
    QTest::mousePress(line, Qt::LeftButton, {}, line->mapFromGlobal(start));
    QTest::mouseMove(line, line->mapFromGlobal(start + QPoint(0, -20)));
    QTest::mouseMove(line, line->mapFromGlobal(over));
    QTest::mouseRelease(line, Qt::LeftButton, {}, line->mapFromGlobal(over));
    EXPECT_TRUE(window_->statusDock().floatFrame.isNull());
    EXPECT_EQ(line->window(), window_);
    EXPECT_EQ(line->mapTo(window_, QPoint(0, line->height())).y(), window_->height());
}

TEST(ScreenFitTest, WindowsLargerOrBesideTheScreenAreBroughtOntoIt) {
    const QRect screen(0, 0, 800, 600);
    struct Case {
        QRect frame, fitted;
    };
    // Cases: a frame inside the screen is left alone; one larger than the screen is cut to it; one
    // past the right and bottom edges is moved back by the overflow (700 + 300 = 1000, so x
    // becomes 500; 500 + 200 = 700, so y becomes 400); negative coordinates become 0.
    for (const Case& c : {Case{{100, 100, 550, 300}, {100, 100, 550, 300}},
                          Case{{200, 200, 1100, 600}, {0, 0, 800, 600}},    // doubled by a scale of 2
                          Case{{700, 500, 300, 200}, {500, 400, 300, 200}},
                          Case{{-50, -20, 300, 200}, {0, 0, 300, 200}}})
        EXPECT_EQ(fit_into(c.frame, screen), c.fitted) << c.frame.x();
}

TEST_F(MainWindowTest, WindowAndPropertiesDialogFitTheScreenWhateverTheirSize) {
    QRect screen = window_->screen()->availableGeometry();
    // Twice the screen in both directions, and starting off its top-left corner.
    window_->setGeometry(300, 200, 2 * screen.width(), 2 * screen.height());
    fit_on_screen(window_);
    EXPECT_TRUE(screen.contains(window_->frameGeometry()));

    // A font as large as a scale of 3 makes it: the controls scroll, the buttons stay in sight.
    QFont large = QApplication::font();
    large.setPointSizeF(large.pointSizeF() * 3);
    // The application font is enlarged before Properties (411) opens, so the dialog is built with
    // it.
    QApplication::setFont(large);
    bool fits = false, okInSight = false;
    whenModalShown([&](QWidget* modal) {
        fits = screen.contains(modal->frameGeometry());
        auto* ok = modal->findChild<QWidget*>(QStringLiteral("control1"));
        // The button named "control1" counts only if its whole rectangle, in screen coordinates,
        // is inside the available area.
        okInSight = ok && screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
        static_cast<QDialog*>(modal)->reject();
    });
    send(411);
    // The default font is restored right after the dialog closes, before the checks, so later
    // tests never see the large font.
    QApplication::setFont(QFont());
    EXPECT_TRUE(fits);
    EXPECT_TRUE(okInSight);
}

// Counts the paints a widget gets while a Stop waits for the player thread.
class PaintsDuringStop : public QObject {
public:
    // The filter is installed at construction and counts for as long as this object lives.
    explicit PaintsDuringStop(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Only paints that arrive while stopInProgress is set are counted; returning false lets
        // every paint go through.
        if (event->type() == QEvent::Paint && stopInProgress) ++count;
        return false;
    }
};

TEST_F(MainWindowTest, StopKeepsTheWindowPaintedAndRunsCommandsThatArriveMeanwhileAfterIt) {
    Watchdog watchdog(30, "a Stop that waits for a slow engine");
    set_current_file_name(folder_.write("song.mid", song_bytes(1)).c_str());
    fake_engine::started.reset();
    send(400);
    ASSERT_TRUE(fake_engine::started.wait(5000));
    fake_engine::started.reset();
    // A 600 ms engine stop keeps the Stop waiting long enough for a repaint and a Play from
    // another thread to arrive during it.
    fake_engine::stopDelayMs = 600;

    PaintsDuringStop paints(window_->statusLine());
    // The repaint is asked for 100 ms in, while the Stop is still waiting; counting it shows the
    // window kept handling events.
    QTimer::singleShot(100, window_, [this] { window_->statusLine()->update(); });
    // A Play from another thread arrives while the Stop waits; run then, it would be
    // appended to the play list being stopped and lost.
    std::thread other([this] {
        while (!stopInProgress) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // 150 ms after the Stop begins, well inside its 600 ms, the other thread sends Play.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        dispatcher_->send(400);
    });
    send(401);
    EXPECT_GT(paints.count, 0);
    // When send(401) returns, the second Play has not run yet: it waits until after the Stop.
    EXPECT_EQ(handledCount(400), 1);

    EXPECT_TRUE(wait_for([this] { return handledCount(400) == 2; }));
    other.join();
    // The handled order must be Play, Stop, Play, and the second Play must start the engine again,
    // two calls in all.
    EXPECT_EQ(handled_, (std::vector<int32_t>{400, 401, 400}));
    ASSERT_TRUE(fake_engine::started.wait(5000));
    EXPECT_EQ(fake_engine::calls(), 2);
}

}  // namespace
