// The two dockable windows of the main frame, the button bar and the status line: each sits
// docked in the frame, floats in a small frame window of its own, or is hidden. The Dock
// command (307 bar, 309 status line) and the View command (308 bar, 310 status line) move it
// between these states:
//
//   state                          Dock command                View command
//   docked and shown (start)       floating, shown             hidden
//   floating, float frame shown    docked and shown            float frame hidden
//   floating, float frame hidden   docked, not shown           float frame shown
//   hidden                         docked, not shown           docked and shown
//   docked, not shown              floating, frame hidden      hidden
//
// The View item is checked while the window can be seen. The float frame's close button does
// what the View command does: it hides the frame.
//
// A float frame opens beside the main frame where no other float frame stands, always on the
// screen, and keeps its height: it cannot be maximised.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class CommandActions;

enum DockKind : int32_t {
    DockStatusLine = 0,
    DockButtonBar = 1,
};

enum DockMode : int32_t {
    DockCommand = 0,  // 307, 309
    ViewCommand = 1,  // 308, 310
};

enum DockCommandId : int32_t {
    CmdDockMenu = 307,
    CmdViewMenu = 308,
    CmdDockStatus = 309,
    CmdViewStatus = 310,
};

// A small frame on the desktop that holds a window while it floats: a tool window of the main
// frame, with an empty title, a close button and no maximise button. Closing it hides it; only
// the Dock command (or a drag onto the main frame) takes the window back.
class FloatFrame : public QWidget {
public:
    FloatFrame(QWidget* mainFrame, QWidget* window);

    // Called once a close has hidden the frame.
    std::function<void()> closed;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

struct DockRecord {
    int32_t docked = 1;          // 1 while the window is a child of the main frame
    int32_t kind = DockButtonBar;
    QWidget* window = nullptr;   // the dockable window
    CommandActions* menu = nullptr;  // the main menu's items
    int32_t viewItem = 0;        // CmdViewMenu or CmdViewStatus
    QPointer<FloatFrame> floatFrame;  // only while the window floats
};

// What the main frame does for its dockable windows.
class DockHost {
public:
    virtual ~DockHost() = default;
    // The main frame: the float frames are placed beside it.
    virtual QWidget* mainFrame() = 0;
    // Makes the record's window a child of the main frame at its place: the bar directly
    // below the main menu, the status line along the bottom. Its visibility is not changed.
    virtual void attach(DockRecord& record) = 0;
    // Takes the window out of every frame; it stays hidden until attached again.
    virtual void park(QWidget* window) = 0;
    // Where the other dockable windows' float frames stand on the screen (those shown).
    virtual std::vector<QRect> otherFloatFrames(const DockRecord& record) = 0;
};

// Carries out a Dock (mode 0) or View (mode 1) command; returns the new docked flag.
int32_t toggle_dockable(DockHost& host, DockRecord& record, int32_t mode);

// Where a float frame of `size` (outer) goes, from its first place `corner`: moved above (or
// else below) the float frames it would cover, and onto `screen`.
QPoint free_float_position(QPoint corner, QSize size, const std::vector<QRect>& others,
                           const QRect& screen);

// Where a float frame goes: its lower-left corner at the main frame's lower-left corner moved
// left by the window's width, neither coordinate below 0. `frameHeight` is the float frame's
// outer height. Returns the float frame's top-left corner.
QPoint float_position(const QRect& mainFrameGeometry, int32_t windowWidth, int32_t frameHeight);
