// The player's main window: the frame titled "Untitled - KELVRAN powered by veltrona" (another
// program finds the player by this exact title, so it never changes), its client with the
// text area, the main menu, the button bar below it and the status line along the bottom.
//
// Creating the window starts the player (the client's creation starts the player threads and
// loads the settings); destroying it saves the settings.
#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>

#include "player/dock_state.h"

class CommandDispatcher;
class MenuHints;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QToolBar;
class QVBoxLayout;

extern const char* const MainWindowTitle;  // "Untitled - KELVRAN powered by veltrona"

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

    QPlainTextEdit* textArea() const { return textArea_; }

private:
    QPlainTextEdit* textArea_ = nullptr;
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
    QPlainTextEdit* textArea() const;
    QLabel* statusLine() const { return statusLine_; }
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

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void installWindowCommands();
    bool programActive() const;

    CommandDispatcher& dispatcher_;
    QWidget* frameArea_ = nullptr;
    QVBoxLayout* frameLayout_ = nullptr;
    QWidget* parking_ = nullptr;
    ClientWindow* client_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QToolBar* buttonBar_ = nullptr;
    DockRecord barDock_;
    DockRecord statusDock_;
    MenuHints* menuHints_ = nullptr;
    MenuHints* barHints_ = nullptr;
    std::function<void()> closedHandler_;
};
