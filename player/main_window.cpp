/*
 * Builds the player's main window and keeps it in step with the player. The constructor works in a
 * fixed order: the client (which starts the player), the status line, the main menu, whose
 * background colour and height the status line copies, the button bar, a MenuHints for each bar,
 * the two dock records, the command handlers and shortcuts, then the saved WindowState, the
 * window's placement and the docks. A player observer and the engine event handler refresh the
 * song view, the title, the status line and the recent-files menu. Closing saves the state;
 * destruction unhooks the callbacks and deletes the client, which saves the settings.
 */
#include "player/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPalette>
#include <QSlider>
#include <QSplitter>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>

#include "platform/hand_off_protocol.h"
#include "player/about_boxes.h"
#include "player/bitmaps.h"
#include "player/command_dispatcher.h"
#include "player/dock_drag.h"
#include "player/engine_link.h"
#include "player/file_open.h"
#include "player/hint_machinery.h"
#include "player/main_menu.h"
#include "player/play_control.h"
#include "player/player_thread.h"
#include "player/screen_fit.h"
#include "player/song_view.h"
#include "player/status_line.h"

const char* const MainWindowTitle = "Untitled - KELVRAN powered by veltrona";
// The hand-off message sent by a second start of the program must carry the same number as
// CmdShowWindow, whose handler brings the window forward; otherwise the build fails.
static_assert(int32_t(HandOffShowWindow) == CmdShowWindow);
const char* const SongTitleSuffix = " \u2014 KELVRAN";

namespace {

// These are the values of the "id" property on the widgets; 1 and 30 are the main menu and the
// button bar.
constexpr int32_t StatusLineId = 20;
constexpr int32_t TextAreaId = 500;
constexpr int32_t ButtonBarMenuId = 30;
constexpr int32_t MainMenuId = 1;

}  // namespace

ClientWindow::ClientWindow(CommandDispatcher& dispatcher, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("client"));
    // The player starts before the song view exists; destroy_player in the destructor undoes it.
    create_player(dispatcher);
    // The client shows what plays; it holds no text of the user's to type into.
    songView_ = new SongView(this);
    songView_->setProperty("id", TextAreaId);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(songView_);
}

ClientWindow::~ClientWindow() { destroy_player(); }

MainWindow::MainWindow(CommandDispatcher& dispatcher) : dispatcher_(dispatcher) {
    // kind decides where attach() puts each window, and viewItem names its View item.
    barDock_.kind = DockButtonBar;
    barDock_.viewItem = CmdViewMenu;
    statusDock_.kind = DockStatusLine;
    statusDock_.viewItem = CmdViewStatus;

    // The frame and its client; the client's creation starts the player.
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QString::fromUtf8(MainWindowTitle));
    setWindowIcon(program_icon());
    frameArea_ = new QWidget(this);
    frameLayout_ = new QVBoxLayout(frameArea_);
    frameLayout_->setContentsMargins(0, 0, 0, 0);
    frameLayout_->setSpacing(0);
    setCentralWidget(frameArea_);
    client_ = new ClientWindow(dispatcher_, frameArea_);
    frameLayout_->addWidget(client_, 1);
    set_message_owners(client_, this);
    // Windows that are in no frame wait here, unseen.
    parking_ = new QWidget(this);
    parking_->hide();

    // The status line.
    statusLine_ = new StatusLine(QString::fromUtf8(StatusLineText), frameArea_);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setProperty("id", StatusLineId);
    statusLine_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusLine_->setIndent(4);
    QFont small = statusLine_->font();
    small.setPointSize(8);
    statusLine_->setFont(small);

    // The main menu first (the bar's place and the status line's height follow it), then
    // the button bar.
    QMenuBar* menu = menuBar();
    build_main_menu(menu, dispatcher_.actions());
    menu->setProperty("id", MainMenuId);
    recentMenu_ = menu->findChild<QMenu*>(QStringLiteral("recentFiles"));
    statusLine_->setAutoFillBackground(true);
    QPalette palette = statusLine_->palette();
    // The status line takes the menu bar's background colour, so the menu must already exist at
    // this point.
    palette.setColor(QPalette::Window, menu->palette().color(QPalette::Window));
    statusLine_->setPalette(palette);
    statusLine_->setFixedHeight(menu->sizeHint().height());
    buttonBar_ = create_button_bar(dispatcher_.actions(), frameArea_);
    buttonBar_->setProperty("id", ButtonBarMenuId);

    // One predicate serves both hint machines, and programActive also counts a floating bar or
    // status line as the program's window.
    auto active = [this] { return programActive(); };
    // Only the button bar gets popups; the main menu's hints go to the status line alone.
    barHints_ = new MenuHints(buttonBar_, true, statusLine_, active);
    menuHints_ = new MenuHints(menu, false, statusLine_, active);

    // Both dockable windows start docked and shown, their View items checked.
    barDock_.window = buttonBar_;
    barDock_.menu = &dispatcher_.actions();
    statusDock_.window = statusLine_;
    statusDock_.menu = &dispatcher_.actions();
    attach(barDock_);
    attach(statusDock_);
    dispatcher_.actions().set_checked(CmdViewMenu, true);
    dispatcher_.actions().set_checked(CmdViewStatus, true);
    // The callback sends the same Dock command as the View menu's item. Its handler is set up by
    // installWindowCommands just below.
    barDrag_ = new DockDrag(barDock_, this, [this] { dispatcher_.send(CmdDockMenu); });
    statusDrag_ = new DockDrag(statusDock_, this, [this] { dispatcher_.send(CmdDockStatus); });

    installWindowCommands();
    installShortcuts();
    setAcceptDrops(true);

    // What the last run left: the volume, the recent files, the place and the bars.
    WindowState state = load_window_state();
    // Both are set: the slider for the view, and set_playback_volume for playback.
    songView()->volumeSlider()->setValue(state.volume);
    set_playback_volume(state.volume);
    recentFiles_ = state.recentFiles;
    fillRecentMenu();
    // A first run has no splitter state and keeps the splitter's own default sizes.
    if (!state.splitter.isEmpty()) songView()->splitter()->restoreState(state.splitter);
    // The returned id is kept so the destructor can remove this observer.
    playerObserver_ = add_player_observer([this] { playerChanged(); });
    set_engine_event_handler([this](const EngineEvent& event) { engineEvent(event); });

    // Without saved geometry, or when Qt cannot restore it, the window takes 100, 100 with 550 x
    // 300 pixels. fit_on_screen then runs on whichever place was chosen.
    if (state.geometry.isEmpty() || !restoreGeometry(state.geometry)) {
        move(MainWindowX, MainWindowY);
        resize(MainWindowWidth, MainWindowHeight);
    }
    fit_on_screen(this);
    show();
    activateWindow();
    raise();
    restoreDocks(state);
    // The title and the status line's resting text are set once from the player as it stands now,
    // rather than waiting for its next change.
    playerChanged();
}

MainWindow::~MainWindow() {
    // Both callbacks capture this, so they are unhooked before anything is torn down.
    remove_player_observer(playerObserver_);
    set_engine_event_handler(nullptr);
    // The client goes first: its destruction saves the settings while the rest still stands.
    delete client_;
    // With client_ null, songView() returns null, which playerChanged and engineEvent both check
    // for.
    client_ = nullptr;
}

SongView* MainWindow::songView() const { return client_ ? client_->songView() : nullptr; }

QMenuBar* MainWindow::mainMenu() const { return qobject_cast<QMenuBar*>(menuWidget()); }

// The layout starts with the client alone, at stretch 1. Inserting at 0 puts the bar above the
// client and appending puts the status line below it, giving bar, client, status line.
void MainWindow::attach(DockRecord& record) {
    if (record.kind == DockButtonBar)
        frameLayout_->insertWidget(0, record.window);  // directly below the main menu
    else
        frameLayout_->addWidget(record.window);  // along the bottom
}

void MainWindow::park(QWidget* window) { window->setParent(parking_); }

// Only the record other than the given one is looked at, so the list holds at most one rectangle.
// It holds none when that record is not floating or its frame is hidden.
std::vector<QRect> MainWindow::otherFloatFrames(const DockRecord& record) {
    std::vector<QRect> frames;
    for (const DockRecord* other : {&barDock_, &statusDock_})
        if (other != &record && other->floatFrame && other->floatFrame->isVisible())
            frames.push_back(other->floatFrame->frameGeometry());
    return frames;
}

namespace {

DockMemory dockMemory(const DockRecord& record) {
    DockMemory memory;
    // A float frame wins over the docked flag, and a record that is neither is Hidden. shown is
    // read separately, so a docked window can be remembered as not shown.
    memory.place = record.floatFrame ? DockPlace::Floating
                   : record.docked   ? DockPlace::Docked
                                     : DockPlace::Hidden;
    memory.shown = record.window->isVisible();
    if (record.floatFrame) {
        // The inside's corner: a frame's outer corner is known only once the desktop has
        // framed it, which a restored frame is not yet when it is placed.
        memory.floatCorner = record.floatFrame->geometry().topLeft();
        memory.hasFloatCorner = true;
    }
    return memory;
}

}  // namespace

// closeEvent reads this before the client is deleted, while the song view still exists.
WindowState MainWindow::windowState() const {
    WindowState state;
    state.geometry = saveGeometry();
    state.bar = dockMemory(barDock_);
    state.status = dockMemory(statusDock_);
    state.recentFiles = recentFiles_;
    state.volume = songView()->volumeSlider()->value();
    state.splitter = songView()->splitter()->saveState();
    return state;
}

// Each place is reached by the Dock and View commands from the first one (docked and shown).
void MainWindow::restoreDocks(const WindowState& state) {
    struct Dock {
        const DockMemory& memory;
        int32_t dock, view;
        DockRecord& record;
    };
    for (const Dock& dock : {Dock{state.bar, CmdDockMenu, CmdViewMenu, barDock_},
                             Dock{state.status, CmdDockStatus, CmdViewStatus, statusDock_}}) {
        // Traced from the start state: Docked and shown sends nothing; Docked and not shown sends
        // View, then Dock; Floating sends Dock, places the frame, then sends View if it was not
        // shown; Hidden sends View only.
        switch (dock.memory.place) {
            case DockPlace::Docked:
                if (!dock.memory.shown) {
                    dispatcher_.send(dock.view);
                    dispatcher_.send(dock.dock);
                }
                break;
            case DockPlace::Floating:
                dispatcher_.send(dock.dock);
                // Only the corner is restored, and the frame keeps the size it was given.
                // fit_on_screen is then applied to it.
                if (dock.record.floatFrame && dock.memory.hasFloatCorner) {
                    FloatFrame* frame = dock.record.floatFrame;
                    frame->setGeometry(QRect(dock.memory.floatCorner, frame->size()));
                    fit_on_screen(frame);
                }
                if (!dock.memory.shown) dispatcher_.send(dock.view);
                break;
            case DockPlace::Hidden:
                dispatcher_.send(dock.view);
                break;
        }
    }
}

void MainWindow::installWindowCommands() {
    CommandDispatcher& commands = dispatcher_;
    commands.set_handler(CmdFileOpen, [this] { openFiles(choose_midi_files(client_)); });
    commands.set_handler(CmdExit, [this] { close(); });
    commands.set_handler(CmdAbout, [this] { run_about_box(client_); });
    commands.set_handler(CmdLicense, [this] { run_license_box(client_); });
    // Each dockable window has a Dock and a View command. Both go to toggle_dockable and differ
    // only in the kind of command passed.
    commands.set_handler(CmdDockMenu, [this] { toggle_dockable(*this, barDock_, DockCommand); });
    commands.set_handler(CmdViewMenu, [this] { toggle_dockable(*this, barDock_, ViewCommand); });
    commands.set_handler(CmdDockStatus,
                         [this] { toggle_dockable(*this, statusDock_, DockCommand); });
    commands.set_handler(CmdViewStatus,
                         [this] { toggle_dockable(*this, statusDock_, ViewCommand); });
    commands.set_handler(CmdAddToPlaylist, [this] {
        add_to_play_list(choose_midi_files(client_, "Add to Playlist"));
    });
    commands.set_handler(CmdRemoveFromPlaylist, [this] {
        std::vector<uint64_t> selected = songView()->playList()->selectedEntries();
        // With nothing selected, nothing is removed and the status line says why.
        if (selected.empty()) {
            statusLine_->showNotice(QStringLiteral("Select the songs to remove in the list first."));
            return;
        }
        remove_entries(selected);
    });
    commands.set_handler(CmdShowWindow, [this] { showAndRaise(); });
}

void MainWindow::installShortcuts() {
    CommandActions& actions = dispatcher_.actions();
    struct Keys {
        int32_t id;
        QList<QKeySequence> keys;
    };
    const Keys keys[] = {
        {CmdFileOpen, {QKeySequence::Open}},
        {CmdExit, {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
        {CmdProperties, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {CmdStop, {QKeySequence(Qt::Key_MediaStop)}},
        {CmdNext, {QKeySequence(Qt::Key_N), QKeySequence(Qt::Key_MediaNext)}},
        {CmdPrevious, {QKeySequence(Qt::Key_P), QKeySequence(Qt::Key_MediaPrevious)}},
        {CmdSkipForward, {QKeySequence(Qt::Key_Right)}},
        {CmdSkipBackward, {QKeySequence(Qt::Key_Left)}},
    };
    for (const Keys& entry : keys) {
        QAction* action = actions.action(entry.id);
        action->setShortcuts(entry.keys);
        // Also while a floating bar is the active window.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    // Space and the media keys: play what is chosen, or pause and resume what plays.
    auto* playPause = new QAction(QStringLiteral("Play or Pause"), this);
    playPause->setObjectName(QStringLiteral("playPause"));
    playPause->setShortcuts({QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_MediaPlay),
                             QKeySequence(Qt::Key_MediaTogglePlayPause),
                             QKeySequence(Qt::Key_MediaPause)});
    playPause->setShortcutContext(Qt::ApplicationShortcut);
    connect(playPause, &QAction::triggered, this, [this] {
        CommandActions& items = dispatcher_.actions();
        // Pause is tried first, so when both commands are enabled the key pauses. With neither
        // enabled, the key does nothing.
        if (items.is_enabled(CmdPause)) {
            dispatcher_.send(CmdPause);
        } else if (items.is_enabled(CmdPlay)) {
            dispatcher_.send(CmdPlay);
        }
    });
    // This action sits in no menu; adding it to the window is what lets its shortcuts fire.
    addAction(playPause);
}

void MainWindow::openFiles(const std::vector<std::string>& paths) {
    // A cancelled dialog or a drop without local files gives an empty list, and nothing plays.
    if (paths.empty()) return;
    play_files(paths);
}

void MainWindow::fillRecentMenu() {
    if (!recentMenu_) return;
    // clear() deletes the old items, so the menu is rebuilt from recentFiles_ each time.
    recentMenu_->clear();
    for (const QString& path : recentFiles_) {
        QAction* item = recentMenu_->addAction(QFileInfo(path).fileName());
        item->setToolTip(path);
        item->setStatusTip(path);
        connect(item, &QAction::triggered, this, [this, path] { openFiles({path.toStdString()}); });
    }
    // An empty list shows one disabled "(none)" item and no Clear Menu, so Clear Menu rebuilds the
    // menu into that form.
    if (recentFiles_.isEmpty()) {
        recentMenu_->addAction(QStringLiteral("(none)"))->setEnabled(false);
        return;
    }
    recentMenu_->addSeparator();
    connect(recentMenu_->addAction(QStringLiteral("&Clear Menu")), &QAction::triggered, this, [this] {
        recentFiles_.clear();
        fillRecentMenu();
    });
}

void MainWindow::playerChanged() {
    SongView* view = songView();
    if (!view) return;
    view->refresh();
    QString name = view->songName();
    // With a song named "Song", the title is "Song — KELVRAN" and the resting text is the state
    // text followed by ": Song". With no song, both fall back to their defaults.
    setWindowTitle(name.isEmpty() ? QString::fromUtf8(MainWindowTitle)
                                  : name + QString::fromUtf8(SongTitleSuffix));
    statusLine_->setRestingText(name.isEmpty() ? QString::fromUtf8(StatusLineText)
                                               : view->stateText() + QStringLiteral(": ") + name);
}

void MainWindow::engineEvent(const EngineEvent& event) {
    SongView* view = songView();
    // The song view sees every event; only the kinds below touch the window itself.
    if (view) view->engineEvent(event);
    switch (event.kind) {
        case EngineEvent::SongStarted:
            // The recent list changes only when a song starts, and the menu is rebuilt to show the
            // change.
            remember_recent_file(recentFiles_, QString::fromStdString(event.path));
            fillRecentMenu();
            break;
        case EngineEvent::SongFailed:
        case EngineEvent::Notice:
            // Newlines become spaces so that the notice stays on the status line's single line.
            statusLine_->showNotice(QString::fromStdString(event.text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            break;
    }
}

void MainWindow::showAndRaise() {
    // show() alone does not bring a minimized window back, so showNormal comes first.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is accepted on entry; dropEvent then keeps only the local files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    if (files.empty()) return;
    event->acceptProposedAction();
    openFiles(files);
}

bool MainWindow::programActive() const {
    QWidget* active = QApplication::activeWindow();
    if (!active) return false;
    if (active == this) return true;
    // A floating bar or status line is part of the program's window.
    return (barDock_.floatFrame && active == barDock_.floatFrame) ||
           (statusDock_.floatFrame && active == statusDock_.floatFrame);
}

// barHints_ is null until the constructor creates the hint machinery, and events can reach this
// method before then, hence the null check.
bool MainWindow::event(QEvent* event) {
    // Every dialog and message box of the program is modal and blocks this window, also while
    // the button bar floats.
    if (event->type() == QEvent::WindowBlocked && barHints_) barHints_->windowBlocked();
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // The state is saved before the float frames are hidden, because dockMemory reads whether each
    // window is visible, and hiding its frame could change that.
    save_window_state(windowState());
    // The float frames go with the window, whatever state they were left in.
    for (DockRecord* record : {&barDock_, &statusDock_})
        if (record->floatFrame) record->floatFrame->hide();
    if (closedHandler_) closedHandler_();
}
