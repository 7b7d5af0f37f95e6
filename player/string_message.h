// Message boxes with texts of the string table.
#pragma once

#include <cstdint>

class QWidget;

// Styles (combinable): the OK button alone, and the error icon.
constexpr int32_t MessageStyleOk = 0x0000;
constexpr int32_t MessageStyleError = 0x0040;
// Answers.
constexpr int32_t MessageAnswerOk = 1;
constexpr int32_t MessageAnswerError = 0xFFFF;  // the string could not be loaded

// Shows string `stringId` in a modal box owned by `owner` (may be null) with the given style,
// after the error alarm when `beep` is set; returns the answer. A string missing from the
// table sounds the alarm and returns MessageAnswerError without a box (string 10 has a text
// of its own). Boxes never stack: one asked for while another is open is shown after it (and
// the call returns MessageAnswerOk at once), unless the same text is open or waiting already.
// Main thread only.
int32_t show_string_message(QWidget* owner, int32_t stringId, int32_t style, bool beep);

// The same for a text that is not in the table (stringId 0 for the hook).
int32_t show_text_message(QWidget* owner, const char* text, int32_t style, bool beep);

// Replaces the alarm and the box (tests record instead); the hook's result is the answer.
// Null restores the real box.
using StringMessageHook = int32_t (*)(QWidget* owner, int32_t stringId, const char* text,
                                      int32_t style, bool beep);
void set_string_message_hook(StringMessageHook hook);
