#include "engine/control/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t NameLongest = 40;
constexpr size_t NameShortest = 12;  // the name keeps this much before the bar narrows
constexpr int BarWidest = 30;
constexpr int BarNarrowest = 5;      // a narrower bar says nothing and is left out
constexpr size_t Ellipsis = 3;       // "..."

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The name as the terminal may show it: control characters would move the cursor or change
// the terminal's state.
std::string printable(const char* name) {
    std::string text = name ? name : "";
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// At most `room` bytes of the name, cut only between the bytes of two characters, so that
// the line never takes more columns than bytes: the middle gives way to "..." and the end
// (with the extension) stays.
std::string fitName(const std::string& name, size_t room) {
    if (name.size() <= room) return name;
    if (room <= Ellipsis + 1) {
        size_t end = room;
        while (end > 0 && isContinuationByte(name[end])) --end;
        return name.substr(0, end);
    }
    size_t head = (room - Ellipsis) / 2;
    size_t tailStart = name.size() - (room - Ellipsis - head);
    while (head > 0 && isContinuationByte(name[head])) --head;
    while (tailStart < name.size() && isContinuationByte(name[tailStart])) ++tailStart;
    return name.substr(0, head) + "..." + name.substr(tailStart);
}

}  // namespace

size_t format_progress_line(char* line, size_t size, int columns, const ProgressView& view) {
    if (size == 0) return 0;
    int32_t rate = view.rate > 0 ? view.rate : 1;
    int32_t total = std::max(view.totalFrames, int32_t{0});
    int32_t current = std::clamp(view.currentFrame, int32_t{0}, total);
    int32_t second = current / rate;
    int32_t totalSecond = total / rate;
    char times[48];
    std::snprintf(times, sizeof times, " %d:%02d / %d:%02d", second / 60, second % 60,
                  totalSecond / 60, totalSecond % 60);

    int room = std::max(columns - 1, 0);
    int timesLength = int(std::strlen(times));
    std::string text;
    if (room < timesLength) {
        text = std::string(times + 1).substr(0, size_t(room));
    } else {
        std::string name = printable(view.fileName);
        int rest = room - timesLength;
        size_t nameWanted = std::min(name.size(), NameLongest);
        int bar = std::min(BarWidest, rest - 3 - int(std::min(nameWanted, NameShortest)));
        if (bar < BarNarrowest) bar = 0;
        int nameRoom = rest - (bar > 0 ? bar + 3 : 0);
        text = fitName(name, std::min(nameWanted, size_t(std::max(nameRoom, 0))));
        if (bar > 0) {
            int filled = total > 0 ? int(int64_t(current) * bar / total) : 0;
            text += " [" + std::string(size_t(filled), '#');
            text += std::string(size_t(bar - filled), '-') + "]";
        }
        text += times;
    }
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(line, text.data(), length);
    line[length] = '\0';
    return length;
}
