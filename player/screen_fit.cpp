/*
 * Keeps a window within its screen's free area: available_area picks the screen, fit_into cuts and
 * clamps a rectangle into that area, and fit_on_screen applies the result to the window's frame.
 */
#include "player/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

QRect fit_into(const QRect& frame, const QRect& available) {
    QRect fitted = frame;
    fitted.setWidth(std::min(frame.width(), available.width()));
    fitted.setHeight(std::min(frame.height(), available.height()));
    // QRect's right edge is inclusive, hence the +1; the width was cut first, so the lower bound
    // never passes the upper one. Example: an area spanning 0..1919 and a frame at left 1800 with
    // width 400 give left 1520.
    fitted.moveLeft(std::clamp(frame.left(), available.left(), available.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(frame.top(), available.top(), available.bottom() + 1 - fitted.height()));
    return fitted;
}

QRect available_area(const QWidget* window) {
    QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen) screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void fit_on_screen(QWidget* window) {
    QRect available = available_area(window);
    // With no screen the area is empty and the window is left where it is.
    if (available.isEmpty()) return;
    QRect inner = window->geometry();
    QRect outer = window->frameGeometry();
    if (!window->isVisible() || outer == inner) {
        // Not framed yet: a title bar above, thin borders around.
        const int border = window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        outer = inner.adjusted(-border, -title - border, border, border);
    }
    QRect fitted = fit_into(outer, available);
    // A window that already fits keeps its geometry; otherwise the frame's own thickness is taken
    // off the fitted size, since resize sizes the inside.
    if (fitted == outer) return;
    // move() places a window's frame; resize() sizes its inside.
    window->resize(fitted.width() - (outer.width() - inner.width()),
                   fitted.height() - (outer.height() - inner.height()));
    window->move(fitted.topLeft());
}
