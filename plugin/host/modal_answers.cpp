/*
 * Polls every 50 ms for the active modal dialog. Each new dialog is reported once through report_,
 * then answered from the queue, or cancelled in closeUnanswered mode. lastSeen_ keeps a dialog
 * that is left to the user from being reported again on every tick, and it is cleared before
 * answering so the next dialog is always reported.
 */
#include "plugin/host/modal_answers.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

ModalAnswers::ModalAnswers(std::function<void(const QString&)> report, bool closeUnanswered)
    : report_(std::move(report)), closeUnanswered_(closeUnanswered) {
    connect(&timer_, &QTimer::timeout, this, &ModalAnswers::look);
    timer_.start(50);
}

void ModalAnswers::look() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return;
    if (dialog != lastSeen_) {
        lastSeen_ = dialog;
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            report_("message: " + box->windowTitle() + " | " + box->text());
        } else {
            // Only the first QLineEdit found is reported, and the same one is filled by an "enter"
            // answer.
            auto* field = dialog->findChild<QLineEdit*>();
            report_("dialog: " + dialog->windowTitle() + " | " + (field ? field->text() : QString()));
        }
    }
    if (answers_.isEmpty() && !closeUnanswered_) return;
    QString answer = answers_.isEmpty() ? QStringLiteral("cancel") : answers_.takeFirst();
    lastSeen_ = nullptr;
    if (answer.startsWith(QStringLiteral("enter "))) {
        if (auto* field = dialog->findChild<QLineEdit*>()) field->setText(answer.mid(6));
        dialog->accept();
    } else if (answer == QStringLiteral("ok")) {
        dialog->accept();
    } else {
        dialog->reject();
    }
}
