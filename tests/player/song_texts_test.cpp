// The words the window shows of a song: lyrics and karaoke lines with the time each is reached
// (from the first note on, following tempo changes), the song's name, and damaged files.
#include "player/song_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/midi_file_builder.h"
#include "tests/support/temp_dir.h"

namespace {

struct Line {
    double seconds;
    std::string text;
};

std::vector<Line> lines(const SongTexts& texts) {
    std::vector<Line> result;
    for (const SongLine& line : texts.lines) result.push_back({line.seconds, line.text.toStdString()});
    return result;
}

void expectLines(const SongTexts& texts, const std::vector<Line>& expected) {
    std::vector<Line> actual = lines(texts);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].seconds, expected[i].seconds, 1e-9) << i;
        EXPECT_EQ(actual[i].text, expected[i].text) << i;
    }
}

// A tempo track (named, 120 beats a minute, twice as fast from tick 960 on) and a track of
// `words` (type, tick) whose first note sounds at tick 480.
std::string song(const std::vector<std::pair<int, std::pair<uint32_t, std::string>>>& words,
                 const std::string& name = "") {
    MidiTrack tempo;
    if (!name.empty()) tempo.text(0, 0x03, name);
    tempo.tempo(0, 500000).tempo(960, 250000).endOfTrack();
    MidiTrack voice;
    uint32_t tick = 0;
    bool noteOn = false;
    for (const auto& [type, timed] : words) {
        const auto& [at, text] = timed;
        if (!noteOn && at >= 480) {
            voice.noteOn(480 - tick, 0, 60, 100);
            tick = 480;
            noteOn = true;
        }
        voice.text(at - tick, type, text);
        tick = at;
    }
    voice.noteOff(2400 - tick, 0, 60).endOfTrack();
    return MidiFileBuilder(1, 2, 480).track(tempo).track(voice).bytes();
}

constexpr int Text = 0x01, Lyric = 0x05;

TEST(SongTextsTest, LyricsMakeLinesTimedFromTheFirstNoteWithTheTempoChanges) {
    TempDir folder;
    std::string path = folder.write("song.mid", song({{Lyric, {240, "Ear"}},
                                                      {Lyric, {480, "ly\r"}},
                                                      {Lyric, {960, "Hel"}},
                                                      {Lyric, {1200, "lo\r"}},
                                                      {Lyric, {1440, "world"}},
                                                      {Text, {1440, "(a note, not sung)"}}},
                                                     "My Song"));
    SongTexts texts = read_song_texts(path);
    EXPECT_EQ(texts.title, QString("My Song"));
    // Tick 240 is before the first note (0); 960 is 0.5 s after it; from there a tick lasts
    // half as long: 1440 is 0.75 s after it.
    expectLines(texts, {{0, "Early"}, {0.5, "Hello"}, {0.75, "world"}});
    // Up to the last event, tick 2400: 1 s + 1440 ticks at the faster tempo, from tick 480.
    EXPECT_NEAR(texts.lengthSeconds, 1.0 + 0.75 - 0.5, 1e-9);
    EXPECT_EQ(line_at(texts, -0.1), -1);
    EXPECT_EQ(line_at(texts, 0.0), 0);
    EXPECT_EQ(line_at(texts, 0.6), 1);
    EXPECT_EQ(line_at(texts, 99), 2);
}

TEST(SongTextsTest, KaraokeTextsGiveTheTitleAndTheirMarkedLines) {
    TempDir folder;
    std::string path = folder.write(
        "song.kar", song({{Text, {0, "@KMIDI KARAOKE FILE"}},
                          {Text, {0, "@TThe Title"}},
                          {Text, {480, "\\First"}},
                          {Text, {720, " line"}},
                          {Text, {960, "/Second "}},
                          {Text, {1200, "line"}}},
                         "Soft Karaoke"));
    SongTexts texts = read_song_texts(path);
    EXPECT_EQ(texts.title, QString("The Title"));
    expectLines(texts, {{0, "First line"}, {0.5, "Second line"}});
    EXPECT_EQ(song_display_name(texts, path), QString("The Title"));
}

TEST(SongTextsTest, PlainTextsAreLinesOfTheirOwnAndLatinOneIsRead) {
    TempDir folder;
    std::string path = folder.write("Café.mid", song({{Text, {480, "Caf\xe9"}}, {Text, {960, "Na\xc3\xafve"}}}));
    SongTexts texts = read_song_texts(path);
    EXPECT_TRUE(texts.title.isEmpty());
    expectLines(texts, {{0, "Caf\xc3\xa9"}, {0.5, "Na\xc3\xafve"}});
    // Without a title the window names the song after its file.
    EXPECT_EQ(song_display_name(texts, path), QString::fromUtf8("Café"));
}

TEST(SongTextsTest, DamagedOrMissingFilesGiveWhatCouldBeRead) {
    TempDir folder;
    std::string whole = song({{Lyric, {480, "one\r"}}, {Lyric, {960, "two\r"}}}, "Name");
    std::string cut = whole.substr(0, whole.find("two") - 2);
    expectLines(read_song_texts(folder.write("cut.mid", cut)), {{0, "one"}});
    EXPECT_TRUE(read_song_texts(folder.write("text.mid", "not a song")).lines.empty());
    EXPECT_TRUE(read_song_texts(folder.file("missing.mid")).title.isEmpty());
    // A song wrapped in a RIFF file is read from its data chunk.
    std::string riff = "RIFF" + std::string(4, '\0') + "RMIDdata" + std::string(4, '\0') + whole;
    expectLines(read_song_texts(folder.write("song.rmi", riff)), {{0, "one"}, {0.5, "two"}});
}

}  // namespace
