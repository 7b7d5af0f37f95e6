// The console interface's status line: file name, progress bar and times, made to fit a
// terminal of a given width.
#pragma once

#include <cstddef>
#include <cstdint>

struct ProgressView {
    const char* fileName;  // shown without its folders; shortened in the middle when it must be
    int32_t currentFrame;
    int32_t totalFrames;   // everything that will be played, the song's two-second tail included
    int32_t rate;          // frames per second
};

// Writes "<name> [####------] m:ss / m:ss" into `line` (of `size` bytes), at most `columns` - 1
// bytes long, so that the cursor never reaches the last column and the terminal never wraps
// it. The name gives way first (down to a few characters), then the bar, then the name again;
// the times stay as long as they fit. The current time never passes the total. Control
// characters in the name are shown as "?". Returns the length written.
size_t format_progress_line(char* line, size_t size, int columns, const ProgressView& view);
