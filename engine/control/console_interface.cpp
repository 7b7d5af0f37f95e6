// The console interface of the command-line program: every message within its verbosity goes to
// standard error, one line each, before and after opening. When standard error is a terminal it
// also keeps one status line, rewritten in place, with the file name and a progress bar of the
// current time against the song's length; the line fits the terminal's width as it is at each
// drawing, so it follows a resized window and never wraps.
#include "engine/control/console_interface.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/config/file_search.h"
#include "engine/control/progress_line.h"
#include "engine/playback/song_player.h"
#include "output/output_mode.h"

namespace {

struct ProgressLine {
    bool terminal = false;
    bool shown = false;  // the status line is on the screen and the cursor is at its end
    char fileName[256] = "";
    int32_t totalFrames = 0;
    int32_t lastSecond = -1;
};

ProgressLine progress;

void clearProgressLine() {
    if (progress.shown) {
        std::fputs("\r\033[K", stderr);
        progress.shown = false;
    }
}

// Columns of the terminal on standard error, asked at every drawing; 80 when it does not say.
int terminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void drawProgressLine(int32_t currentFrame) {
    int32_t rate = currentOutputMode->rate > 0 ? currentOutputMode->rate : 1;
    // The song plays on for two seconds after its last event, so they belong to the total.
    int64_t song = progress.totalFrames > 0 ? progress.totalFrames : 0;
    int64_t tailed = song + 2 * int64_t(rate);
    int32_t total = int32_t(std::min<int64_t>(tailed, INT32_MAX));
    char line[512];
    format_progress_line(line, sizeof line, terminalColumns(),
                         ProgressView{progress.fileName, currentFrame, total, rate});
    std::fprintf(stderr, "\r\033[K%s", line);
    std::fflush(stderr);
    progress.shown = true;
    progress.lastSecond = currentFrame / rate;
}

int32_t consoleOpen(int32_t, int32_t) {
    consoleInterface.opened = 1;
    progress.terminal = isatty(STDERR_FILENO);
    return 0;
}

void consoleClose() {
    if (progress.shown) {
        std::fputc('\n', stderr);
        progress.shown = false;
    }
}

int32_t consoleMessage(int32_t messageClass, int32_t level, const char* format, ...) {
    if ((messageClass == EngineReport || messageClass == SongText) &&
        level > consoleInterface.verbosity)
        return 0;
    bool redraw = progress.shown;
    clearProgressLine();
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    if (redraw) drawProgressLine(songState.songPosition);
    return 0;
}

void consoleShowFileName(const char* path) {
    std::snprintf(progress.fileName, sizeof progress.fileName, "%s", name_after_last_slash(path));
    progress.lastSecond = -1;
}

void consoleShowTotalTime(int32_t frames) { progress.totalFrames = frames; }

void consoleShowCurrentTime(int32_t frame) {
    if (!progress.terminal) return;
    int32_t rate = currentOutputMode->rate > 0 ? currentOutputMode->rate : 1;
    if (frame / rate != progress.lastSecond) drawProgressLine(frame);
}

}  // namespace

InterfaceMode consoleInterface = {
    "console interface", 'c', 1, 0, 0,
    consoleOpen,
    playFileList,
    consoleClose,
    readPendingCommand,
    consoleMessage,
    ignoreNoArguments,  // refresh
    ignoreNoArguments,  // reset
    consoleShowFileName,
    consoleShowTotalTime,
    consoleShowCurrentTime,
    ignoreValue,        // showNote
    ignoreValue,        // showMasterVolume
    ignoreChannelValue, // showProgram
    ignoreChannelValue, // showVolume
    ignoreChannelValue, // showExpression
    ignoreChannelValue, // showPanning
    ignoreChannelValue, // showSustain
    ignoreChannelValue, // showPitchBend
};
