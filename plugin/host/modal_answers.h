// Answers the message boxes and dialogs that the plug-in shows, for a script or a test: each
// modal window is reported (title and text, or the dialog's entry field) and answered with the
// next queued answer. Without a queued answer the box is left to the user, or, in `closeUnanswered`
// mode, cancelled.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class ModalAnswers : public QObject {
public:
    // `report` receives one line per modal window seen, e.g. "message: TITLE | TEXT" or
    // "dialog: Registry Path | FIELD".
    explicit ModalAnswers(std::function<void(const QString&)> report, bool closeUnanswered);

    // "ok", "cancel", or "enter TEXT" (a dialog's field is given TEXT, then OK).
    void queue(const QString& answer) { answers_.append(answer); }
    int pending() const { return static_cast<int>(answers_.size()); }

private:
    void look();

    std::function<void(const QString&)> report_;
    bool closeUnanswered_;
    QStringList answers_;
    QTimer timer_;
    QPointer<QObject> lastSeen_;
};
