#include "player/dock_state.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "player/command_actions.h"
#include "player/native_window_title.h"

// A tool window: it belongs to the main frame (the desktop keeps it with the main frame and
// lists no window of its own for it in a task bar) and keeps the usual buttons of a frame.
FloatFrame::FloatFrame(QWidget* mainFrame, QWidget* window)
    : QWidget(mainFrame, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("floatFrame"));
    setWindowTitle(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(window);
}

// Once the native window exists and before the desktop sees it; creating it earlier would
// make the first move place the window's inside instead of its frame.
void FloatFrame::showEvent(QShowEvent* event) {
    show_empty_window_title(this);
    QWidget::showEvent(event);
}

void FloatFrame::closeEvent(QCloseEvent* event) { event->ignore(); }

QPoint float_position(const QRect& mainFrameGeometry, int32_t windowWidth, int32_t frameHeight) {
    int32_t x = mainFrameGeometry.left() - windowWidth;
    int32_t bottom = mainFrameGeometry.top() + mainFrameGeometry.height();
    int32_t y = bottom - frameHeight;
    return QPoint(std::max(x, 0), std::max(y, 0));
}

int32_t toggle_dockable(DockHost& host, DockRecord& record, int32_t mode) {
    if (mode == DockCommand) record.docked = !record.docked;
    QWidget* window = record.window;
    QWidget* frame = host.mainFrame();
    const int32_t width = window->width();
    const int32_t height = window->height();
    // Seen from the outside: the frame's own rectangle against the one with its decorations.
    const int32_t decoration = frame->frameGeometry().height() - frame->geometry().height();
    const QPoint floatCorner = float_position(frame->frameGeometry(), width, height + decoration);
    const bool wasShowing = window->isVisible();

    if (!record.docked) {
        if (mode == ViewCommand && record.floatFrame) {
            record.floatFrame->setVisible(!wasShowing);
            if (!wasShowing) record.floatFrame->raise();
        } else if (mode == ViewCommand) {
            // Hidden: back into the main frame, shown.
            record.docked = 1;
            host.attach(record);
            window->show();
        } else {
            // Was docked: into a float frame of its own. A window that could not be seen
            // floats in a hidden float frame, so that the View command shows both at once.
            auto* floatFrame = new FloatFrame(frame, window);
            record.floatFrame = floatFrame;
            window->show();
            floatFrame->resize(width, height);
            floatFrame->move(floatCorner);
            if (wasShowing) {
                floatFrame->show();
                floatFrame->raise();
                floatFrame->activateWindow();
            }
        }
    } else if (mode == ViewCommand) {
        record.docked = 0;
        window->hide();
        host.park(window);
    } else {
        // Was floating or hidden: back into the main frame; a window that could not be seen
        // stays unseen.
        host.attach(record);
        window->setVisible(wasShowing);
        if (record.floatFrame) {
            delete record.floatFrame.data();
            record.floatFrame = nullptr;
        }
    }

    if (record.menu) record.menu->set_checked(record.viewItem, window->isVisible());
    return record.docked;
}
