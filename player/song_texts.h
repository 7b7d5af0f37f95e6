// The words of a MIDI file as the window shows them: the song's name and its texts (the lyrics,
// or the text events a karaoke .kar file sings from), each line with the time it is reached.
// The file is read here on its own, only for its words: the engine passes texts on when it
// loads a song but knows nothing of them while it plays.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

struct SongLine {
    double seconds;  // from the song's start as it is heard
    QString text;
};

struct SongTexts {
    QString title;                // the sequence name or a karaoke title; empty when none
    std::vector<SongLine> lines;  // in time order
    double lengthSeconds = 0;     // from the first note to the last event; 0 when unread
};

// The words of `path`. Times count from the first note, where the engine starts the song
// (the silence before it is not played); words before it stand at 0. Texts that are not
// valid UTF-8 are read as Latin-1. An unreadable or damaged file gives what could be read
// before the damage, possibly nothing.
SongTexts read_song_texts(const std::string& path);

// Index of the line sung at `seconds` (the last that has been reached), or -1 before the first.
int line_at(const SongTexts& texts, double seconds);

// The name the window gives a song: its title, or the file's name without its folder and its
// extension.
QString song_display_name(const SongTexts& texts, const std::string& path);
