#include "player/song_texts.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>

namespace {

// A song file larger than this is not read for its words.
constexpr std::streamsize largestFile = 16 << 20;
// Lines of lyrics without line marks are broken before a word once they are this long.
constexpr int longestLine = 48;

enum TextKind : int { PlainText = 0x01, SequenceName = 0x03, Lyric = 0x05 };

struct TimedText {
    int64_t tick;
    int kind;
    std::string bytes;
};

// What the words need of a file: its division, tempo changes, texts and first note.
struct SongWords {
    int32_t ticksPerQuarter = 0;
    std::map<int64_t, int32_t> tempos;  // tick -> microseconds per quarter note
    std::vector<TimedText> texts;
    std::string sequenceName;
    int64_t firstNote = -1;
    int64_t lastTick = 0;
};

class ByteReader {
public:
    ByteReader(const std::string& bytes, size_t start, size_t end)
        : bytes_(bytes), at_(start), end_(std::min(end, bytes.size())) {}
    bool done() const { return at_ >= end_; }
    bool has(size_t count) const { return end_ - at_ >= count; }
    uint8_t byte() { return has(1) ? uint8_t(bytes_[at_++]) : 0; }
    uint32_t number(int size) {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i) value = value << 8 | byte();
        return value;
    }
    // A variable-length quantity: at most four bytes.
    uint32_t variable() {
        uint32_t value = 0;
        for (int i = 0; i < 4 && has(1); ++i) {
            uint8_t b = byte();
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return value;
    }
    std::string take(size_t count) {
        count = std::min(count, end_ - at_);
        std::string piece = bytes_.substr(at_, count);
        at_ += count;
        return piece;
    }
    void skip(size_t count) { at_ += std::min(count, end_ - at_); }
    size_t at() const { return at_; }

private:
    const std::string& bytes_;
    size_t at_;
    size_t end_;
};

// Reads one track's events from `tick` on; returns the tick of its end.
int64_t readTrack(ByteReader track, int64_t tick, bool firstTrack, SongWords& words) {
    uint8_t status = 0;
    while (!track.done()) {
        tick += track.variable();
        uint8_t first = track.byte();
        if (first == 0xFF) {
            uint8_t type = track.byte();
            uint32_t length = track.variable();
            std::string data = track.take(length);
            if (type == 0x2F) break;
            if (type == 0x51 && data.size() == 3)
                words.tempos[tick] = int32_t(uint8_t(data[0]) << 16 | uint8_t(data[1]) << 8 |
                                             uint8_t(data[2]));
            else if (type == PlainText || type == Lyric)
                words.texts.push_back({tick, type, data});
            else if (type == SequenceName && firstTrack && words.sequenceName.empty())
                words.sequenceName = data;
            continue;
        }
        if (first == 0xF0 || first == 0xF7) {
            track.skip(track.variable());
            continue;
        }
        uint8_t data1;
        if (first & 0x80) {
            status = first;
            data1 = track.byte();
        } else {
            if (!status) break;  // running status without a status: damaged
            data1 = first;
        }
        int kind = status >> 4;
        uint8_t data2 = (kind == 0xC || kind == 0xD) ? 0 : track.byte();
        if (kind == 0x9 && data2 != 0 && (words.firstNote < 0 || tick < words.firstNote))
            words.firstNote = tick;
        (void)data1;
    }
    return tick;
}

SongWords readWords(const std::string& bytes) {
    SongWords words;
    // A RIFF MIDI file (.rmi) carries the standard file in its "data" chunk.
    size_t start = bytes.find("MThd");
    if (start == std::string::npos || start > 4096) return words;
    ByteReader file(bytes, start, bytes.size());
    file.skip(4);
    uint32_t headerLength = file.number(4);
    if (headerLength < 6 || !file.has(6)) return words;
    uint32_t format = file.number(2);
    uint32_t trackCount = file.number(2);
    uint8_t high = file.byte(), low = file.byte();
    // The engine times SMPTE divisions as frames per second times ticks per frame per
    // quarter note; so does this.
    words.ticksPerQuarter = (high & 0x80) ? -int32_t(int8_t(high)) * low : (high << 8 | low);
    if (words.ticksPerQuarter <= 0) return words;
    file.skip(headerLength - 6);
    if (format == 0) trackCount = 1;

    int64_t formatTwoStart = 0;
    for (uint32_t track = 0; track < trackCount && file.has(8); ++track) {
        std::string identifier = file.take(4);
        uint32_t length = file.number(4);
        if (identifier != "MTrk") break;
        size_t trackStart = file.at();
        int64_t end = readTrack(ByteReader(bytes, trackStart, trackStart + length),
                                format == 2 ? formatTwoStart : 0, track == 0, words);
        if (format == 2) formatTwoStart = end;
        words.lastTick = std::max(words.lastTick, end);
        file.skip(length);
    }
    std::stable_sort(words.texts.begin(), words.texts.end(),
                     [](const TimedText& a, const TimedText& b) { return a.tick < b.tick; });
    return words;
}

// Seconds at `tick`, following the tempo changes from 120 beats a minute on.
double secondsAt(const SongWords& words, int64_t tick) {
    double seconds = 0;
    int64_t from = 0;
    int32_t tempo = 500000;
    for (const auto& [at, next] : words.tempos) {
        if (at >= tick) break;
        seconds += double(at - from) * tempo / 1e6 / words.ticksPerQuarter;
        from = at;
        tempo = next;
    }
    return seconds + double(tick - from) * tempo / 1e6 / words.ticksPerQuarter;
}

QString decoded(const std::string& bytes) {
    QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    text.remove(QChar('\0'));
    return text;
}

// Karaoke texts begin a line with "/" and a paragraph with "\"; lyrics end a line with a
// carriage return or a line feed. Fragments between the marks make one line; a line without
// marks is broken before a word once it is long.
void addFragment(SongTexts& texts, double seconds, QString fragment, bool& lineOpen) {
    bool startsLine = fragment.startsWith(QLatin1Char('/')) || fragment.startsWith(QLatin1Char('\\'));
    if (startsLine) {
        fragment.remove(0, 1);
        lineOpen = false;
    }
    bool endsLine = fragment.endsWith(QLatin1Char('\r')) || fragment.endsWith(QLatin1Char('\n'));
    fragment.remove(QLatin1Char('\r'));
    fragment.remove(QLatin1Char('\n'));
    if (lineOpen) {
        QString& line = texts.lines.back().text;
        bool atWord = fragment.startsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char(' '));
        lineOpen = !(atWord && line.trimmed().size() >= longestLine);
        if (lineOpen) line += fragment;
    }
    if (!lineOpen) {
        int start = 0;
        while (start < fragment.size() && fragment[start].isSpace()) ++start;
        if (start < fragment.size()) {
            texts.lines.push_back({seconds, fragment.mid(start)});
            lineOpen = true;
        }
    }
    if (endsLine) lineOpen = false;
}

}  // namespace

SongTexts read_song_texts(const std::string& path) {
    SongTexts texts;
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return texts;
    std::string bytes;
    bytes.resize(size_t(largestFile));
    stream.read(bytes.data(), largestFile);
    bytes.resize(size_t(stream.gcount()));
    SongWords words = readWords(bytes);
    if (words.ticksPerQuarter <= 0) return texts;

    // A karaoke file's "@T" text names the song better than its first track's name, which
    // such files often spend on the format.
    for (const TimedText& text : words.texts)
        if (text.kind == PlainText && text.bytes.starts_with("@T")) {
            texts.title = decoded(text.bytes.substr(2)).trimmed();
            break;
        }
    if (texts.title.isEmpty()) texts.title = decoded(words.sequenceName).trimmed();
    bool lyrics = std::any_of(words.texts.begin(), words.texts.end(),
                              [](const TimedText& text) { return text.kind == Lyric; });
    // Karaoke files mark their lines; other files' text events are notes of their own.
    bool karaoke = false;
    for (const TimedText& text : words.texts)
        if (text.kind == PlainText && (text.bytes.starts_with("@") || text.bytes.starts_with("/") ||
                                       text.bytes.starts_with("\\")))
            karaoke = true;

    double start = words.firstNote >= 0 ? secondsAt(words, words.firstNote) : 0;
    texts.lengthSeconds = std::max(0.0, secondsAt(words, words.lastTick) - start);
    bool lineOpen = false;
    for (const TimedText& text : words.texts) {
        if (text.kind != (lyrics ? Lyric : PlainText)) continue;
        QString fragment = decoded(text.bytes);
        double seconds = std::max(0.0, secondsAt(words, text.tick) - start);
        if (fragment.startsWith(QLatin1Char('@'))) continue;  // karaoke headers
        if (lyrics || karaoke) {
            addFragment(texts, seconds, fragment, lineOpen);
        } else if (!fragment.trimmed().isEmpty()) {
            texts.lines.push_back({seconds, fragment.trimmed()});
        }
    }
    for (SongLine& line : texts.lines) line.text = line.text.trimmed();
    return texts;
}

int line_at(const SongTexts& texts, double seconds) {
    auto after = std::upper_bound(texts.lines.begin(), texts.lines.end(), seconds,
                                  [](double time, const SongLine& line) { return time < line.seconds; });
    return int(std::distance(texts.lines.begin(), after)) - 1;
}

QString song_display_name(const SongTexts& texts, const std::string& path) {
    if (!texts.title.isEmpty()) return texts.title;
    return QFileInfo(QString::fromStdString(path)).completeBaseName();
}
