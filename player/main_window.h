// The player's main window: the frame, its client with the song view (song_view.h), the main
// menu, the button bar below it and the status line along the bottom.
//
// Its title is "Untitled - KELVRAN powered by veltrona" until the play list holds a song, then
// "<song> — KELVRAN". Other programs find the player by the first title all the same: the
// player registers under it (hand_off_listener.h), whatever the window shows.
//
// Creating the window starts the player (the client's creation starts the player threads and
// loads the settings); destroying it saves the settings. The window's place and size, where
// its bars stand, the recent files and the volume are kept from one run to the next
// (window_state.h). Files dropped on it play as the play mode says.
#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>

#include "player/dock_state.h"
#include "player/window_state.h"

class CommandDispatcher;
class DockDrag;
class MenuHints;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
class QVBoxLayout;
class SongView;
class StatusLine;
struct EngineEvent;

extern const char* const MainWindowTitle;  // "Untitled - KELVRAN powered by veltrona"
// The title while the list holds a song: the song's name and this.
extern const char* const SongTitleSuffix;  // " — KELVRAN"

// Brings the window to the front: sent by a second start of the program.
constexpr int32_t CmdShowWindow = 417;

// Where the window first stands, in screen pixels.
constexpr int MainWindowX = 100;
constexpr int MainWindowY = 100;
constexpr int MainWindowWidth = 550;
constexpr int MainWindowHeight = 300;

// The client: the window the commands' message boxes belong to. Its creation starts the
// player; its destruction saves the settings.
class ClientWindow : public QWidget {
public:
    ClientWindow(CommandDispatcher& dispatcher, QWidget* parent);
    ~ClientWindow() override;

    SongView* songView() const { return songView_; }

private:
    SongView* songView_ = nullptr;
};

class MainWindow : public QMainWindow, public DockHost {
public:
    // Builds the window in the start-up order, places it at 100, 100 with 550 x 300 pixels,
    // shows and activates it. `dispatcher` must outlive the window.
    explicit MainWindow(CommandDispatcher& dispatcher);
    ~MainWindow() override;

    // What happens once the window has been closed (Exit, or the window's close button):
    // the program ends its event loop here. Unset, nothing happens beyond the close.
    void set_closed_handler(std::function<void()> handler) { closedHandler_ = std::move(handler); }

    ClientWindow* client() const { return client_; }
    SongView* songView() const;
    StatusLine* statusLine() const { return statusLine_; }
    QMenu* recentFilesMenu() const { return recentMenu_; }
    QToolBar* buttonBar() const { return buttonBar_; }
    QMenuBar* mainMenu() const;
    DockRecord& barDock() { return barDock_; }
    DockRecord& statusDock() { return statusDock_; }
    MenuHints& menuHints() const { return *menuHints_; }
    MenuHints& barHints() const { return *barHints_; }

    // DockHost.
    QWidget* mainFrame() override { return this; }
    void attach(DockRecord& record) override;
    void park(QWidget* window) override;
    std::vector<QRect> otherFloatFrames(const DockRecord& record) override;

    // What the window keeps for the next run, as it stands now.
    WindowState windowState() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void installWindowCommands();
    void installShortcuts();
    bool programActive() const;
    void playerChanged();
    void engineEvent(const EngineEvent& event);
    void openFiles(const std::vector<std::string>& paths);
    void fillRecentMenu();
    void restoreDocks(const WindowState& state);
    void showAndRaise();

    CommandDispatcher& dispatcher_;
    QWidget* frameArea_ = nullptr;
    QVBoxLayout* frameLayout_ = nullptr;
    QWidget* parking_ = nullptr;
    ClientWindow* client_ = nullptr;
    StatusLine* statusLine_ = nullptr;
    QToolBar* buttonBar_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    DockRecord barDock_;
    DockRecord statusDock_;
    MenuHints* menuHints_ = nullptr;
    MenuHints* barHints_ = nullptr;
    DockDrag* barDrag_ = nullptr;
    DockDrag* statusDrag_ = nullptr;
    QStringList recentFiles_;
    int playerObserver_ = 0;
    std::function<void()> closedHandler_;
};
