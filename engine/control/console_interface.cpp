/*
 * Implements the console interface: report() writes each message that passes the verbosity to
 * standard error as its own line, erasing the status line first and drawing it again afterwards if
 * it was on screen. drawProgressLine formats the line for the terminal's current width and records
 * the whole second it shows. showCurrentTime redraws only when that second changes, and only when
 * open() found standard error to be a terminal. shown_ records whether the line is on screen, so
 * clearing and closing do nothing when it is not. showFileName and showTotalTime only store what
 * the next drawing uses.
 */
#include "engine/control/console_interface.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/control/path_name.h"
#include "engine/control/progress_line.h"

namespace {

// Columns of the terminal on standard error, asked at every drawing; 80 when it does not say.
int terminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

void ConsoleInterface::clearProgressLine() {
    if (shown_) {
        // "\r" returns to the first column and "\033[K" erases to the end of the line, so the next
        // text starts on an empty line.
        std::fputs("\r\033[K", stderr);
        shown_ = false;
    }
}

void ConsoleInterface::drawProgressLine(int32_t currentFrame) {
    int32_t rate = outputRate > 0 ? outputRate : 1;
    // The song plays on for two seconds after its last event, so they belong to the total.
    int64_t song = totalFrames_ > 0 ? totalFrames_ : 0;
    // For a 180-second song at 44100 frames per second: 7,938,000 frames plus 88,200 for the tail
    // gives 8,026,200.
    int64_t tailed = song + 2 * int64_t(rate);
    // The sum is done in 64 bits and capped, so a length near the 32-bit limit cannot wrap to a
    // negative total.
    int32_t total = int32_t(std::min<int64_t>(tailed, INT32_MAX));
    char line[512];
    format_progress_line(line, sizeof line, terminalColumns(),
                         ProgressView{fileName_, currentFrame, total, rate});
    std::fprintf(stderr, "\r\033[K%s", line);
    std::fflush(stderr);
    shown_ = true;
    // Recording the second drawn lets showCurrentTime skip every later call until the shown second
    // changes.
    lastSecond_ = currentFrame / rate;
}

int32_t ConsoleInterface::open(int32_t, int32_t) {
    opened = 1;
    terminal_ = isatty(STDERR_FILENO);
    return 0;
}

void ConsoleInterface::close() {
    if (shown_) {
        std::fputc('\n', stderr);
        shown_ = false;
    }
}

void ConsoleInterface::report(int32_t messageClass, int32_t level, const char* format,
                              va_list arguments) {
    if ((messageClass == EngineReport || messageClass == SongText) && level > verbosity) return;
    bool redraw = shown_;
    clearProgressLine();
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    // Redraws at the player's current position, or at 0 when no song position is linked.
    if (redraw) drawProgressLine(songPosition ? *songPosition : 0);
}

void ConsoleInterface::showFileName(const char* path) {
    std::snprintf(fileName_, sizeof fileName_, "%s", name_after_last_slash(path));
    // -1 matches no second from frame 0 on, so the next showCurrentTime draws the line with the
    // new name.
    lastSecond_ = -1;
}

void ConsoleInterface::showTotalTime(int32_t frames) { totalFrames_ = frames; }

void ConsoleInterface::showCurrentTime(int32_t frame) {
    if (!terminal_) return;
    int32_t rate = outputRate > 0 ? outputRate : 1;
    // At 44100, frames 44100 to 88199 all give second 1, so the line is drawn about once per
    // second and not at every call.
    if (frame / rate != lastSecond_) drawProgressLine(frame);
}
