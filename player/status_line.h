// The status line: one line of small text along the bottom of the main frame (or filling its
// float frame). Like a static text window, it takes the size its frame gives it: a long hint
// never widens the window or keeps it from being made narrower, and text wider than the line
// is cut at its right edge.
#pragma once

#include <QLabel>

class StatusLine : public QLabel {
public:
    StatusLine(const QString& text, QWidget* parent);

    // As high as one line of the label's text, and of no width of its own.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
