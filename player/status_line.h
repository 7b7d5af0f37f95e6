// The status line: one line of small text along the bottom of the main frame (or filling its
// float frame). Like a static text window, it takes the size its frame gives it: a long hint
// never widens the window or keeps it from being made narrower, and text wider than the line
// is cut at its right edge.
//
// At rest it says what plays; the hints of the menus and the bar take its place while the
// pointer is over them, and a passing notice of the engine for a few seconds.
#pragma once

#include <QLabel>
#include <QTimer>

class StatusLine : public QLabel {
public:
    StatusLine(const QString& text, QWidget* parent);

    // As high as one line of the label's text, and of no width of its own.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What the line says at rest; shown at once unless a notice is up.
    void setRestingText(const QString& text);
    const QString& restingText() const { return resting_; }
    // Back to the notice that is up, or to the resting text (a hint has ended).
    void showResting();
    // Shows `text` for NoticeMs, then the resting text again.
    void showNotice(const QString& text);

    static constexpr int NoticeMs = 6000;

private:
    QString resting_;
    QString notice_;
    QTimer noticeTimer_;
};
