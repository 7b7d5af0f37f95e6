#include "tests/support/capture_interface.h"

#include <cstdarg>
#include <cstdio>

#include "engine/playback/song_player.h"

namespace {

CaptureInterface* active = nullptr;

int32_t captureOpen(int32_t, int32_t) {
    active->record.opened = 1;
    return 0;
}

int32_t captureMessage(int32_t messageClass, int32_t level, const char* format, ...) {
    if (level > active->record.verbosity) return 0;
    char text[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    active->messages.push_back({messageClass, level, text});
    return 0;
}

int32_t captureReadCommand(int32_t* value) {
    if (active->onReadCommand) active->onReadCommand();
    return readPendingCommand(value);
}

void record(const std::string& call) {
    active->displayCalls.push_back(call);
    active->displayPositions.push_back(songState.songPosition);
}
void captureRefresh() {}
void captureReset() { record("reset"); }
void captureClose() { record("close"); }
void captureShowFileName(const char* path) { record(std::string("showFileName ") + path); }
void captureShowTotalTime(int32_t v) { record("showTotalTime " + std::to_string(v)); }
void captureShowCurrentTime(int32_t v) { record("showCurrentTime " + std::to_string(v)); }
void captureShowNote(int32_t v) { active->shownNotes.push_back(v); }
void captureShowMasterVolume(int32_t v) { record("showMasterVolume " + std::to_string(v)); }
#define CHANNEL_HOOK(name)                                                        \
    void capture_##name(int32_t channel, int32_t value) {                         \
        record(#name " " + std::to_string(channel) + " " + std::to_string(value)); \
    }
CHANNEL_HOOK(showProgram)
CHANNEL_HOOK(showVolume)
CHANNEL_HOOK(showExpression)
CHANNEL_HOOK(showPanning)
CHANNEL_HOOK(showSustain)
CHANNEL_HOOK(showPitchBend)

}  // namespace

CaptureInterface::CaptureInterface(int32_t verbosity)
    : record{"capture interface", 'T', verbosity, 0, 0,
             captureOpen, playFileList, captureClose, captureReadCommand, captureMessage,
             captureRefresh, captureReset, captureShowFileName, captureShowTotalTime,
             captureShowCurrentTime, captureShowNote, captureShowMasterVolume,
             capture_showProgram, capture_showVolume, capture_showExpression,
             capture_showPanning, capture_showSustain, capture_showPitchBend},
      previous_(currentInterface),
      previousActive_(active) {
    active = this;
    currentInterface = &record;
}

CaptureInterface::~CaptureInterface() {
    currentInterface = previous_;
    active = previousActive_;
}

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
