#include "player/dock_state.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "player/command_actions.h"
#include "player/native_window_title.h"
#include "player/screen_fit.h"

// A tool window: it belongs to the main frame (the desktop keeps it with the main frame and
// lists no window of its own for it in a task bar). Of a frame's buttons it has the close
// button alone: maximised, a bar would be a screen of grey.
FloatFrame::FloatFrame(QWidget* mainFrame, QWidget* window)
    : QWidget(mainFrame, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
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

void FloatFrame::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closed) QMetaObject::invokeMethod(this, [this] { if (closed) closed(); }, Qt::QueuedConnection);
}

QPoint free_float_position(QPoint corner, QSize size, const std::vector<QRect>& others,
                           const QRect& screen) {
    QRect wanted(corner, size);
    auto covers = [&](const QRect& place) {
        for (const QRect& other : others)
            if (place.intersects(other)) return &other;
        return static_cast<const QRect*>(nullptr);
    };
    if (screen.isValid()) wanted = fit_into(wanted, screen);
    for (int tries = 0; tries < int(others.size()) + 1; ++tries) {
        const QRect* other = covers(wanted);
        if (!other) break;
        QRect above = wanted;
        above.moveBottom(other->top() - 1);
        QRect below = wanted;
        below.moveTop(other->bottom() + 1);
        bool aboveFits = !screen.isValid() || above.top() >= screen.top();
        wanted = aboveFits ? above : below;
        if (screen.isValid()) wanted = fit_into(wanted, screen);
    }
    return wanted.topLeft();
}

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
    // The bar floats as wide as its buttons; the status line as wide as it stood.
    const int32_t width = record.kind == DockButtonBar ? window->sizeHint().width() : window->width();
    const int32_t height = window->height();
    // Seen from the outside: the frame's own rectangle against the one with its decorations.
    const int32_t decoration = frame->frameGeometry().height() - frame->geometry().height();
    const QSize outer(width, height + decoration);
    const QPoint floatCorner =
        free_float_position(float_position(frame->frameGeometry(), width, outer.height()), outer,
                            host.otherFloatFrames(record), available_area(frame));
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
            floatFrame->closed = [&record] {
                if (record.menu) record.menu->set_checked(record.viewItem, record.window->isVisible());
            };
            window->show();
            // Of one size: a desktop then offers no maximising, which would only stretch the
            // bar or the line into a screen of grey.
            floatFrame->setFixedSize(width, height);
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
