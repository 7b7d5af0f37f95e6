/*
 * Stands in as the engine run's control interface during a test. The constructor installs it and
 * the destructor restores the interface that was current before, so nested instances must end in
 * reverse order. Messages up to `verbosity` are formatted and kept. Display hooks become text
 * lines in displayCalls, each paired with the song position at that moment, while notes go only to
 * shownNotes. readCommand runs the test's hook and then leaves the work to InterfaceMode.
 */
#include "tests/support/capture_interface.h"

#include <cstdio>

#include "tests/support/engine_call.h"

CaptureInterface::CaptureInterface(int32_t verbosity)
    : InterfaceMode("capture interface", 'T'), previous_(test_run().currentInterface) {
    // Set before useInterface, so the engine sees the chosen level from the first message on.
    this->verbosity = verbosity;
    test_run().useInterface(*this);
}

CaptureInterface::~CaptureInterface() { test_run().currentInterface = previous_; }

int32_t CaptureInterface::open(int32_t, int32_t) {
    // When openResult is set, its value is returned and `opened` is left as it was.
    if (openResult) return openResult();
    opened = 1;
    return 0;
}

void CaptureInterface::close() { record("close"); }

int32_t CaptureInterface::readCommand(int32_t rate, int32_t* value) {
    if (onReadCommand) onReadCommand();
    return InterfaceMode::readCommand(rate, value);
}

void CaptureInterface::report(int32_t messageClass, int32_t level, const char* format,
                              va_list arguments) {
    // Messages whose level exceeds verbosity are dropped before any formatting.
    if (level > verbosity) return;
    char text[4096];
    // vsnprintf cuts text longer than 4095 characters and still terminates it.
    std::vsnprintf(text, sizeof text, format, arguments);
    messages.push_back({messageClass, level, text});
}

void CaptureInterface::record(const std::string& call) {
    displayCalls.push_back(call);
    // When songPosition is null, 0 is recorded, so displayPositions always stays the same length
    // as displayCalls.
    displayPositions.push_back(songPosition ? *songPosition : 0);
}

void CaptureInterface::reset() { record("reset"); }
void CaptureInterface::showFileName(const char* path) {
    record(std::string("showFileName ") + path);
}
void CaptureInterface::showTotalTime(int32_t v) { record("showTotalTime " + std::to_string(v)); }
void CaptureInterface::showCurrentTime(int32_t v) {
    record("showCurrentTime " + std::to_string(v));
}
void CaptureInterface::showNote(int32_t v) { shownNotes.push_back(v); }
void CaptureInterface::showMasterVolume(int32_t v) {
    record("showMasterVolume " + std::to_string(v));
}

// Each expansion records the hook's name and both numbers; showVolume(3, 100) records "showVolume
// 3 100".
#define CHANNEL_HOOK(name)                                                         \
    void CaptureInterface::name(int32_t channel, int32_t value) {                  \
        record(#name " " + std::to_string(channel) + " " + std::to_string(value)); \
    }
CHANNEL_HOOK(showProgram)
CHANNEL_HOOK(showVolume)
CHANNEL_HOOK(showExpression)
CHANNEL_HOOK(showPanning)
CHANNEL_HOOK(showSustain)
CHANNEL_HOOK(showPitchBend)

std::vector<std::string> CaptureInterface::texts() const {
    std::vector<std::string> result;
    for (const auto& m : messages) result.push_back(m.text);
    return result;
}

bool CaptureInterface::has(const std::string& text) const {
    for (const auto& m : messages)
        if (m.text == text) return true;
    return false;
}

bool CaptureInterface::contains(const std::string& part) const {
    for (const auto& m : messages)
        if (m.text.find(part) != std::string::npos) return true;
    return false;
}
