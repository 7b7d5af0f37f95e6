#include "library/library_interface.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Reports come while the call lock is held, so one buffer of each kind serves every thread.
char lastReport[1024] = "";
char firstComplaint[1024] = "";
std::vector<std::string>* songTexts = nullptr;

int32_t libraryOpen(int32_t, int32_t) { return 0; }

void noFileList(int32_t, char**) {}

int32_t noCommand(int32_t*) { return CommandNone; }

int32_t keepMessage(int32_t messageClass, int32_t level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (messageClass == SongText && songTexts) {
        // Texts are kept while a song is opened, never while it renders.
        va_list measuring;
        va_copy(measuring, arguments);
        int length = std::vsnprintf(nullptr, 0, format, measuring);
        va_end(measuring);
        if (length >= 0) {
            std::string text(size_t(length), '\0');
            std::vsnprintf(text.data(), size_t(length) + 1, format, arguments);
            songTexts->push_back(std::move(text));
        }
    } else if (messageClass == EngineReport && level == 0) {
        std::vsnprintf(lastReport, sizeof lastReport, format, arguments);
    }
    va_end(arguments);
    return 0;
}

}  // namespace

InterfaceMode libraryInterface = [] {
    InterfaceMode mode{};
    mode.name = "library interface";
    mode.letter = 'l';
    mode.opened = 1;
    mode.open = libraryOpen;
    mode.playFileList = noFileList;
    mode.close = ignoreNoArguments;
    mode.readCommand = noCommand;
    mode.message = keepMessage;
    // Nothing is shown while a song plays.
    mode.refresh = mode.reset = ignoreNoArguments;
    mode.showFileName = ignorePath;
    mode.showTotalTime = mode.showCurrentTime = mode.showNote = mode.showMasterVolume = ignoreValue;
    mode.showProgram = mode.showVolume = mode.showExpression = mode.showPanning =
        mode.showSustain = mode.showPitchBend = ignoreChannelValue;
    return mode;
}();

const char* last_engine_report() { return lastReport; }

const char* first_configuration_complaint() { return firstComplaint; }

void keep_configuration_complaint(const char* text) {
    if (!firstComplaint[0]) std::snprintf(firstComplaint, sizeof firstComplaint, "%s", text);
}

void forget_engine_reports() {
    lastReport[0] = '\0';
    firstComplaint[0] = '\0';
}

void collect_song_texts(std::vector<std::string>* texts) { songTexts = texts; }
