/*
 * Each box goes through the hook, which is stored atomically; a line on standard error is the
 * fallback.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

namespace {

void write_to_standard_error(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

std::atomic<MessageBoxHook> installed_hook{nullptr};

}  // namespace

void show_message_box(const char* text, const char* caption) {
    // The single load lets the null test and the call use the same hook.
    MessageBoxHook hook = installed_hook.load();
    (hook ? hook : write_to_standard_error)(text, caption);
}

void set_message_box_hook(MessageBoxHook hook) { installed_hook.store(hook); }
