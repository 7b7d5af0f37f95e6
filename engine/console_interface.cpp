// The console interface of the command-line program: every message within its verbosity goes to
// standard error, one line each, before and after opening. When standard error is a terminal it
// also keeps one status line, rewritten in place, with the file name and a progress bar of the
// current time against the song's length.
#include "engine/console_interface.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/song_player.h"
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

void drawProgressLine(int32_t currentFrame) {
    int32_t rate = currentOutputMode->rate > 0 ? currentOutputMode->rate : 1;
    int32_t second = currentFrame / rate;
    int32_t total = progress.totalFrames / rate;
    constexpr int Width = 30;
    int filled = progress.totalFrames > 0
                     ? int(int64_t(currentFrame) * Width / progress.totalFrames)
                     : 0;
    if (filled > Width) filled = Width;
    if (filled < 0) filled = 0;
    char bar[Width + 1];
    std::memset(bar, '#', size_t(filled));
    std::memset(bar + filled, '-', size_t(Width - filled));
    bar[Width] = '\0';
    std::fprintf(stderr, "\r\033[K%.40s [%s] %d:%02d / %d:%02d", progress.fileName, bar,
                 second / 60, second % 60, total / 60, total % 60);
    std::fflush(stderr);
    progress.shown = true;
    progress.lastSecond = second;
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
    const char* slash = std::strrchr(path, '/');
    std::snprintf(progress.fileName, sizeof progress.fileName, "%s", slash ? slash + 1 : path);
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
