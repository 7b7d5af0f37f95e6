// Keeping windows on the screen at any scale: a window whose place or size (from the first
// start, the last run, or a scale factor that doubles every size) would reach past the screen
// is moved onto it and, when it is larger than the screen, made smaller.
#pragma once

#include <QRect>

class QWidget;

// `frame` (a window's outer rectangle) moved into `available`, and cut to its size when it is
// larger.
QRect fit_into(const QRect& frame, const QRect& available);

// Fits the top-level `window` (shown or not) into the free area of the screen it stands on.
// Its frame is taken as the desktop reports it once shown, else estimated from the style's
// title bar.
void fit_on_screen(QWidget* window);

// The free area (without panels) of the screen that holds `window`'s centre, or of the
// primary screen.
QRect available_area(const QWidget* window);
