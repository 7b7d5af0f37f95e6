/*
 * Keeps what a failing call needs from the engine's reports. Song texts go to the collecting
 * vector while one is set, and a level-0 engine report replaces the one kept before. Only the
 * configuration reader's first complaint is kept, and the fatal stop unwinds by throwing.
 */
#include "library/library_interface.h"

#include <cstdio>
#include <cstring>

LibraryInterface::LibraryInterface() : InterfaceMode("library interface", 'l') {
    opened = 1;
    notices = nullptr;
}

void LibraryInterface::report(int32_t messageClass, int32_t level, const char* format,
                              va_list arguments) {
    if (messageClass == SongText && songTexts) {
        // Texts are kept while a song is opened, never while it renders.
        va_list measuring;
        // Measuring uses up a va_list, so it runs on a copy and the original still formats the
        // text.
        va_copy(measuring, arguments);
        int length = std::vsnprintf(nullptr, 0, format, measuring);
        va_end(measuring);
        if (length >= 0) {
            std::string text(size_t(length), '\0');
            std::vsnprintf(text.data(), size_t(length) + 1, format, arguments);
            songTexts->push_back(std::move(text));
        }
    } else if (messageClass == EngineReport && level == 0) {
        std::vsnprintf(lastReport_, sizeof lastReport_, format, arguments);
    }
}

void LibraryInterface::reportComplaint(const char* format, va_list arguments) {
    // A non-empty buffer means a complaint is already kept, and later ones are dropped until
    // forgetReports.
    if (firstComplaint_[0]) return;
    std::vsnprintf(firstComplaint_, sizeof firstComplaint_, format, arguments);
    size_t length = std::strlen(firstComplaint_);
    if (length > 0 && firstComplaint_[length - 1] == '\n') firstComplaint_[length - 1] = '\0';
}

void LibraryInterface::fatalStop() { throw EngineFatalStop{}; }

void LibraryInterface::forgetReports() {
    lastReport_[0] = '\0';
    firstComplaint_[0] = '\0';
}
