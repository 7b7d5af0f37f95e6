#include "player/string_message.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>

#include "player/string_table.h"

namespace {

StringMessageHook installedHook = nullptr;

struct Box {
    QPointer<QWidget> owner;
    std::string text;
    int32_t style;
    bool beep;
};

// Boxes are shown one at a time. The open box runs its own event loop, in which commands go on
// running (other programs' hand-offs among them): a box one of them asks for waits for its
// turn instead of opening over the first, and a text that is open or waiting already is not
// shown twice. A flood of refused hand-offs therefore gives one box, not one each.
bool boxOpen = false;
std::string openText;
std::deque<Box> waiting;
// Beyond this many different waiting texts, the others go to standard error only.
constexpr size_t MostWaitingBoxes = 8;

void runBox(const Box& request) {
    if (request.beep) QApplication::beep();
    QMessageBox box(request.owner.data());
    box.setWindowTitle(QStringLiteral("Error"));  // the system's title for boxes without one
    box.setText(QString::fromUtf8(request.text.c_str()));
    box.setIcon((request.style & MessageStyleError) ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    openText = request.text;
    box.exec();
}

int32_t showBox(QWidget* owner, int32_t stringId, const char* text, int32_t style, bool beep) {
    if (installedHook) return installedHook(owner, stringId, text, style, beep);
    Box request{owner, text, style, beep};
    if (boxOpen) {
        bool known = request.text == openText ||
                     std::any_of(waiting.begin(), waiting.end(),
                                 [&](const Box& box) { return box.text == request.text; });
        if (known) return MessageAnswerOk;
        if (waiting.size() < MostWaitingBoxes) waiting.push_back(std::move(request));
        else std::fprintf(stderr, "kelvran: %s\n", text);
        return MessageAnswerOk;
    }
    boxOpen = true;
    runBox(request);
    while (!waiting.empty()) {
        Box next = std::move(waiting.front());
        waiting.pop_front();
        runBox(next);
    }
    boxOpen = false;
    openText.clear();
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
