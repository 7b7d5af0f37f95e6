// A modal message box with an OK button and no icon. A program without windows shows the text
// on standard error as "caption: text"; the player window installs a real box that the
// calling thread waits for.
#pragma once

using MessageBoxHook = void (*)(const char* text, const char* caption);

// Shows the box and returns when it has been dismissed.
void show_message_box(const char* text, const char* caption);

// Replaces how boxes are shown; null restores the standard-error form.
void set_message_box_hook(MessageBoxHook hook);
