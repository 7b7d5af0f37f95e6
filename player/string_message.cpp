#include "player/string_message.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "player/string_table.h"

namespace {

StringMessageHook installedHook = nullptr;

int32_t showBox(QWidget* owner, int32_t stringId, const char* text, int32_t style, bool beep) {
    if (installedHook) return installedHook(owner, stringId, text, style, beep);
    if (beep) QApplication::beep();
    QMessageBox box(owner);
    box.setWindowTitle(QStringLiteral("Error"));  // the system's title for boxes without one
    box.setText(QString::fromUtf8(text));
    box.setIcon((style & MessageStyleError) ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswerOk;
}

}  // namespace

int32_t show_string_message(QWidget* owner, int32_t stringId, int32_t style, bool beep) {
    const char* text = load_string(stringId);
    if (!text) {
        if (stringId != StringLoadFailed) {
            if (!installedHook) QApplication::beep();
            return MessageAnswerError;
        }
        text = "Failed to load resource string";
    }
    return showBox(owner, stringId, text, style, beep);
}

int32_t show_text_message(QWidget* owner, const char* text, int32_t style, bool beep) {
    return showBox(owner, 0, text, style, beep);
}

void set_string_message_hook(StringMessageHook hook) { installedHook = hook; }
