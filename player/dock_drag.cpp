/*
 * Filters the mouse events of one docked or floating window. A left press is remembered, and a
 * move past the system drag distance starts the drag in begin(). Later moves carry the float frame
 * along, and the release ends the drag in finish(). Docking and undocking go through the supplied
 * Dock command, after which begin() looks for record_.floatFrame.
 */
#include "player/dock_drag.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

#include "player/dock_state.h"

DockDrag::DockDrag(DockRecord& record, QWidget* mainFrame, std::function<void()> dockCommand)
    : QObject(record.window), record_(record), mainFrame_(mainFrame), dockCommand_(std::move(dockCommand)) {
    record_.window->installEventFilter(this);
    // The status line is all handle; the bar's buttons keep their own pointer.
    if (record_.kind == DockStatusLine) record_.window->setCursor(Qt::OpenHandCursor);
}

bool DockDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != record_.window) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            pressed_ = true;
            pressedAt_ = mouse->globalPosition().toPoint();
            // A left press is consumed and kept from the window; presses with other buttons pass
            // through.
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!pressed_ || !(mouse->buttons() & Qt::LeftButton)) return false;
            QPoint pointer = mouse->globalPosition().toPoint();
            if (!dragging_) {
                // Moves shorter than the system drag distance are swallowed, so a slight shake
                // during a click does not undock the window.
                if ((pointer - pressedAt_).manhattanLength() < QApplication::startDragDistance())
                    return true;
                begin(pointer);
            }
            if (record_.floatFrame) record_.floatFrame->move(pointer - grab_);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !pressed_) return false;
            pressed_ = false;
            if (dragging_) finish(mouse->globalPosition().toPoint());
            return true;
        }
        default:
            return false;
    }
}

void DockDrag::begin(QPoint pointer) {
    dragging_ = true;
    QWidget* window = record_.window;
    if (record_.docked) {
        // The pointer keeps holding the window at the point where it took it.
        QPoint inWindow = window->mapFromGlobal(pressedAt_);
        dockCommand_();
        if (!record_.floatFrame) return;
        FloatFrame* frame = record_.floatFrame;
        frame->show();
        // geometry() excludes the frame's decorations while pos() includes them, so their
        // difference is the offset of the title bar and border.
        QPoint inside = frame->geometry().topLeft() - frame->pos();  // the frame's title bar
        // grab_ adds the decoration offset, the window's place inside the frame and the press
        // point inside the window. Moving the frame to pointer - grab_ therefore keeps the press
        // point under the pointer.
        grab_ = inside + window->mapTo(frame, QPoint(0, 0)) + inWindow;
        frame->move(pointer - grab_);
    } else if (record_.floatFrame) {
        grab_ = pressedAt_ - record_.floatFrame->pos();
    }
    // The mouse grab keeps move and release events coming to this window while the pointer is over
    // other windows.
    window->grabMouse(Qt::ClosedHandCursor);
}

void DockDrag::finish(QPoint pointer) {
    dragging_ = false;
    record_.window->releaseMouse();
    // A floating window let go outside the main frame's outer rectangle stays where it was
    // dropped.
    if (!record_.docked && record_.floatFrame && mainFrame_->frameGeometry().contains(pointer))
        dockCommand_();
}
