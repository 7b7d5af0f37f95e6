#include "player/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVariant>

#include "player/about_boxes.h"
#include "player/bitmaps.h"
#include "player/command_dispatcher.h"
#include "player/file_open.h"
#include "player/hint_machinery.h"
#include "player/main_menu.h"
#include "player/play_control.h"
#include "player/status_line.h"

const char* const MainWindowTitle = "Untitled - KELVRAN powered by veltrona";

namespace {

constexpr int32_t StatusLineId = 20;
constexpr int32_t TextAreaId = 500;
constexpr int32_t ButtonBarMenuId = 30;
constexpr int32_t MainMenuId = 1;

}  // namespace

ClientWindow::ClientWindow(CommandDispatcher& dispatcher, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("client"));
    create_player(dispatcher);
    // Nothing in the program writes into the text area; it is the user's.
    textArea_ = new QPlainTextEdit(this);
    textArea_->setObjectName(QStringLiteral("textArea"));
    textArea_->setProperty("id", TextAreaId);
    textArea_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textArea_);
}

ClientWindow::~ClientWindow() { destroy_player(); }

MainWindow::MainWindow(CommandDispatcher& dispatcher) : dispatcher_(dispatcher) {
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
    statusLine_->setAutoFillBackground(true);
    QPalette palette = statusLine_->palette();
    palette.setColor(QPalette::Window, menu->palette().color(QPalette::Window));
    statusLine_->setPalette(palette);
    statusLine_->setFixedHeight(menu->sizeHint().height());
    buttonBar_ = create_button_bar(dispatcher_.actions(), frameArea_);
    buttonBar_->setProperty("id", ButtonBarMenuId);

    auto active = [this] { return programActive(); };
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

    installWindowCommands();

    move(MainWindowX, MainWindowY);
    resize(MainWindowWidth, MainWindowHeight);
    show();
    activateWindow();
    raise();
}

MainWindow::~MainWindow() {
    // The client goes first: its destruction saves the settings while the rest still stands.
    delete client_;
    client_ = nullptr;
}

QPlainTextEdit* MainWindow::textArea() const { return client_ ? client_->textArea() : nullptr; }

QMenuBar* MainWindow::mainMenu() const { return qobject_cast<QMenuBar*>(menuWidget()); }

void MainWindow::attach(DockRecord& record) {
    if (record.kind == DockButtonBar)
        frameLayout_->insertWidget(0, record.window);  // directly below the main menu
    else
        frameLayout_->addWidget(record.window);  // along the bottom
}

void MainWindow::park(QWidget* window) { window->setParent(parking_); }

void MainWindow::installWindowCommands() {
    CommandDispatcher& commands = dispatcher_;
    commands.set_handler(CmdFileOpen, [this] {
        if (choose_midi_file(client_, MidiFileFilter)) dispatcher_.send(CmdPlay);
    });
    commands.set_handler(CmdExit, [this] { close(); });
    commands.set_handler(CmdAbout, [this] { run_about_box(client_); });
    commands.set_handler(CmdLicense, [this] { run_license_box(client_); });
    commands.set_handler(CmdDockMenu, [this] { toggle_dockable(*this, barDock_, DockCommand); });
    commands.set_handler(CmdViewMenu, [this] { toggle_dockable(*this, barDock_, ViewCommand); });
    commands.set_handler(CmdDockStatus,
                         [this] { toggle_dockable(*this, statusDock_, DockCommand); });
    commands.set_handler(CmdViewStatus,
                         [this] { toggle_dockable(*this, statusDock_, ViewCommand); });
}

bool MainWindow::programActive() const {
    QWidget* active = QApplication::activeWindow();
    if (!active) return false;
    if (active == this) return true;
    // A floating bar or status line is part of the program's window.
    return (barDock_.floatFrame && active == barDock_.floatFrame) ||
           (statusDock_.floatFrame && active == statusDock_.floatFrame);
}

bool MainWindow::event(QEvent* event) {
    // Every dialog and message box of the program is modal and blocks this window, also while
    // the button bar floats.
    if (event->type() == QEvent::WindowBlocked && barHints_) barHints_->windowBlocked();
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closedHandler_) closedHandler_();
}
