// Live songs: the MIDI messages a host sends from code play exactly as the same messages in a
// file, whatever the sizes of the renders between the sends; bad bytes queue nothing; the
// queue of waiting events has a bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/library/support/library_fixtures.h"
#include "tests/support/midi_file_builder.h"
#include "veltrona/veltrona.h"

namespace {

// At 44100 Hz, 22050 ticks a quarter note and 500001 microseconds a quarter make a tick one
// frame exactly (500000 would come out a hair short of it).
constexpr int Division = 22050;
constexpr uint32_t Tempo = 500001;

struct TimedMessage {
    int32_t frame;
    std::string bytes;  // as sent live; in the file a system exclusive message loses its 0xF0
};

std::string bytesOf(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes += char(value);
    return bytes;
}

// Every kind of message, on the tones and the drum, with a running status that carries from
// one message to the next, a pitch bend range set by its registered parameter, and the resets;
// in the order they play.
std::vector<TimedMessage> messages() {
    std::vector<TimedMessage> timed = {
        {5000, bytesOf({0xC0, 0})},
        {5000, bytesOf({0xB0, 7, 100})},
        {5000, bytesOf({0xB0, 91, 90})},
        {5000, bytesOf({0xC1, 1})},
        {5000, bytesOf({0xB1, 93, 70})},
        {5200, bytesOf({0x90, 60, 100})},
        {5200, bytesOf({64, 90})},  // running status: another note-on
        {6100, bytesOf({0x99, 36, 120})},
        {9000, bytesOf({0xB0, 10, 20})},
        {9001, bytesOf({0x91, 67, 80})},
        {12000, bytesOf({0xB0, 101, 0, 100, 0, 6, 12})},  // pitch bend range 12
        {12500, bytesOf({0xE0, 0, 100})},
        {15000, bytesOf({0xB0, 64, 127})},
        {15500, bytesOf({0x80, 60, 64})},
        {16000, bytesOf({0xA1, 67, 40})},
        {16500, bytesOf({0xD0, 90})},
        {17000, bytesOf({0xB0, 1, 80})},
        {20000, bytesOf({0xB0, 64, 0})},
        {22000, bytesOf({0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x50, 0xF7})},  // master volume
        {24000, bytesOf({0x81, 67, 0})},
        {26000, bytesOf({0x80, 64, 0})},
        {30000, bytesOf({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7})},  // GM System On
        {30000, bytesOf({0x90, 72, 110})},
        {30000, bytesOf({0x99, 36, 60})},
        {40000, bytesOf({0x80, 72, 0})},
    };
    // Short notes at frames all through the blocks, so that some fall just after the frames a
    // render produced ahead of its position.
    for (int32_t frame = 5100; frame < 50000; frame += 1237) {
        int note = 50 + frame % 19;
        timed.push_back({frame, bytesOf({0x92, note, 70})});
        timed.push_back({frame + 300, bytesOf({0x82, note, 0})});
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.frame < b.frame; });
    return timed;
}

std::string fileOf(const std::vector<TimedMessage>& timed, int32_t end) {
    MidiTrack track;
    track.tempo(0, Tempo);
    int32_t at = 0;
    for (const TimedMessage& message : timed) {
        uint32_t delta = uint32_t(message.frame - at);
        if (uint8_t(message.bytes[0]) == 0xF0) {
            track.sysex(delta, message.bytes.substr(1));
        } else {
            // Several controllers under one status go into the file as events of their own,
            // under the running status.
            track.event(delta, message.bytes.substr(0, 3));
            for (size_t pair = 3; pair < message.bytes.size(); pair += 2)
                track.event(0, message.bytes.substr(pair, 2));
        }
        at = message.frame;
    }
    track.endOfTrack(uint32_t(end - at));
    return MidiFileBuilder(0, 1, Division).track(track).bytes();
}

TEST(LibraryLiveSong, PlaysWhatTheSameMessagesPlayInAFile) {
    FixtureSet fixtures;
    vt_synth* synth = start_library(fixtures.configuration.c_str());
    std::vector<TimedMessage> timed = messages();
    std::string file = fileOf(timed, 60000);
    vt_song* song = nullptr;
    ASSERT_EQ(vt_song_open_memory(synth, file.data(), file.size(), &song), VT_OK);
    ASSERT_EQ(vt_song_set_timeline(song, VT_TIMELINE_FILE), VT_OK);
    std::string expected = render_to_end(song, 4096);
    int32_t frames = int32_t(expected.size() / 4);
    ASSERT_GT(frames, 60000);

    vt_song* live = nullptr;
    ASSERT_EQ(vt_song_open_live(synth, &live), VT_OK);
    int32_t latency = vt_song_latency(live);
    ASSERT_GT(latency, 4096);
    ASSERT_LT(latency, timed.front().frame);
    EXPECT_EQ(vt_song_latency(song), 0);
    std::string played;
    std::vector<int16_t> buffer;
    const int32_t sizes[] = {1000, 333, 4096, 17, 5000, 4095, 64};
    size_t next = 0;
    for (int call = 0; vt_song_position(live) < frames; ++call) {
        int32_t position = vt_song_position(live);
        int32_t size = std::min(sizes[call % 7], frames - position);
        // What falls within this render, sent before it.
        while (next < timed.size() && timed[next].frame - latency < position + size) {
            const std::string& bytes = timed[next].bytes;
            ASSERT_EQ(vt_song_send(live, timed[next].frame - latency - position, bytes.data(),
                                   bytes.size()),
                      VT_OK)
                << vt_error_text();
            ++next;
        }
        buffer.resize(2 * size_t(size));
        ASSERT_EQ(vt_render(live, buffer.data(), size), size);
        played.append(reinterpret_cast<const char*>(buffer.data()), 4 * size_t(size));
    }
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
    vt_end(synth);
}

TEST(LibraryLiveSong, RefusesBadBytesWholeAndBoundsItsQueue) {
    FixtureSet fixtures;
    vt_synth* synth = start_library(fixtures.configuration.c_str());
    vt_song* live = nullptr;
    ASSERT_EQ(vt_song_open_live(synth, &live), VT_OK);
    // A note-on before a message cut short: the note does not play either.
    std::string cut = bytesOf({0x90, 60, 100, 0x80, 60});
    EXPECT_EQ(vt_song_send(live, 0, cut.data(), cut.size()), VT_ERROR_ARGUMENT);
    EXPECT_STREQ(vt_error_text(), "vt_song_send: the message of status 0x80 is cut short.");
    int32_t frames = vt_song_latency(live) + 10000;
    std::vector<int16_t> buffer(2 * size_t(frames));
    ASSERT_EQ(vt_render(live, buffer.data(), frames), frames);
    EXPECT_EQ(buffer, std::vector<int16_t>(buffer.size(), 0));

    // Waiting events up to the bound; the one after is refused until some have played.
    std::string note = bytesOf({0x90, 60, 1});
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ(vt_song_send(live, i, note.data(), note.size()), VT_OK) << i;
    EXPECT_EQ(vt_song_send(live, 0, note.data(), note.size()), VT_ERROR_STATE);
    ASSERT_EQ(vt_render(live, buffer.data(), frames), frames);
    EXPECT_EQ(vt_song_send(live, 0, note.data(), note.size()), VT_OK);
    vt_end(synth);
}

}  // namespace
