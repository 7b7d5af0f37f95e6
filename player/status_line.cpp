#include "player/status_line.h"

StatusLine::StatusLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(false);
}

QSize StatusLine::sizeHint() const { return QSize(0, QLabel::sizeHint().height()); }

QSize StatusLine::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }
