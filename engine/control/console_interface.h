// The console interface (letter c) of the command-line program: every message within its
// verbosity goes to standard error, one line each, before and after opening. When standard
// error is a terminal it also keeps one status line, rewritten in place, with the file name and
// a progress bar of the current time against the song's length; the line fits the terminal's
// width as it is at each drawing, so it follows a resized window and never wraps.
#pragma once

#include <cstdint>

#include "engine/control/control_interface.h"

class ConsoleInterface : public InterfaceMode {
public:
    ConsoleInterface() : InterfaceMode("console interface", 'c') {}

    int32_t open(int32_t inputIsStdin, int32_t outputIsStdout) override;
    void close() override;
    void report(int32_t messageClass, int32_t level, const char* format,
                va_list arguments) override;
    void showFileName(const char* path) override;
    void showTotalTime(int32_t frames) override;
    void showCurrentTime(int32_t frame) override;

private:
    void clearProgressLine();
    void drawProgressLine(int32_t currentFrame);

    bool terminal_ = false;
    bool shown_ = false;  // the status line is on the screen and the cursor is at its end
    char fileName_[256] = "";
    int32_t totalFrames_ = 0;
    int32_t lastSecond_ = -1;
};
