/*
 * Keeps two texts, a resting one and a passing notice; the single-shot timer that showNotice
 * starts clears the notice and puts the resting text back.
 */
#include "player/status_line.h"

StatusLine::StatusLine(const QString& text, QWidget* parent) : QLabel(text, parent), resting_(text) {
    setWordWrap(false);
    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(NoticeMs);
    connect(&noticeTimer_, &QTimer::timeout, this, [this] {
        notice_.clear();
        setText(resting_);
    });
}

QSize StatusLine::sizeHint() const { return QSize(0, QLabel::sizeHint().height()); }

QSize StatusLine::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void StatusLine::setRestingText(const QString& text) {
    if (text == resting_) return;
    // A hint shown through setText makes this false, so the new resting text waits until
    // showResting is called.
    bool atRest = this->text() == resting_;
    resting_ = text;
    if (atRest && notice_.isEmpty()) setText(resting_);
}

void StatusLine::showResting() { setText(notice_.isEmpty() ? resting_ : notice_); }

void StatusLine::showNotice(const QString& text) {
    notice_ = text;
    setText(text);
    noticeTimer_.start();
}
