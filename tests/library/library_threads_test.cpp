// Songs rendered at the same time from several threads: each gives the bytes it gives alone,
// also while another thread opens a song that loads instruments into the same synth; and
// opening, closing, rendering and seeking the songs of several synths from four threads at
// once, closing songs and ending synths that other threads use, keeps every song its own.
// `make test-thread` runs these under ThreadSanitizer, which fails on any data race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/library/support/library_fixtures.h"
#include "tests/support/midi_file_builder.h"
#include "veltrona/veltrona.h"

namespace {

// A second song, on the looping tone alone: opened first, its synth has only that instrument
// loaded, and the fixture song's opening loads the other two while it renders.
std::string toneSong(FixtureSet& fixtures) {
    MidiTrack track;
    track.programChange(0, 0, 0);
    for (int note = 0; note < 12; ++note)
        track.noteOn(note ? 150 : 0, 0, 48 + 2 * note, 100).noteOff(400, 0, 48 + 2 * note);
    track.endOfTrack(200);
    std::string path = fixtures.dir.file("tone.mid");
    EXPECT_TRUE(MidiFileBuilder(0, 1, 480).track(track).write(path));
    return path;
}

// The song rendered to its end alone, by a synth of its own.
std::string alone(const FixtureSet& fixtures, const std::string& song,
                  const vt_settings* settings, int32_t frameBytes = 4) {
    vt_synth* synth = start_library(fixtures.configuration.c_str(), settings);
    vt_song* opened = nullptr;
    EXPECT_EQ(vt_song_open_file(synth, song.c_str(), &opened), VT_OK) << vt_error_text();
    std::string bytes = render_to_end(opened, 4096, frameBytes);
    EXPECT_EQ(vt_end(synth), VT_OK);
    return bytes;
}

// A live song of `synth` played for two seconds: a note every 3000 frames on the looping tone,
// sent before the render it falls in, the renders 700 frames each.
std::string playLive(vt_synth* synth) {
    vt_song* live = nullptr;
    EXPECT_EQ(vt_song_open_live(synth, &live), VT_OK) << vt_error_text();
    std::string bytes;
    int16_t frames[2 * 700];
    for (int32_t position = 0; position < 88200; position += 700) {
        for (int32_t at = (position + 2999) / 3000 * 3000; at < position + 700; at += 3000) {
            const uint8_t note[] = {0x90, uint8_t(48 + at / 3000 % 24), 100,
                                    0x80, uint8_t(47 + at / 3000 % 24), 0};
            EXPECT_EQ(vt_song_send(live, at - position, note, sizeof note), VT_OK);
        }
        EXPECT_EQ(vt_render(live, frames, 700), 700);
        bytes.append(reinterpret_cast<const char*>(frames), sizeof frames);
    }
    EXPECT_EQ(vt_song_close(live), VT_OK);
    return bytes;
}

TEST(LibraryThreads, TwoSongsOfOneSynthInTwoThreadsEachRenderWhatTheyRenderAlone) {
    FixtureSet fixtures;
    std::string tone = toneSong(fixtures);
    std::string toneAlone = alone(fixtures, tone, nullptr);
    std::string fixtureAlone = alone(fixtures, fixtures.song, nullptr);
    ASSERT_GT(toneAlone.size(), 44100u * 4);

    vt_synth* synth = start_library(fixtures.configuration.c_str());
    vt_song* first = nullptr;
    ASSERT_EQ(vt_song_open_file(synth, tone.c_str(), &first), VT_OK);
    std::atomic<bool> rendering{false};
    std::string firstBytes, secondBytes;
    std::thread renderer([&] {
        rendering = true;
        firstBytes = render_to_end(first, 512);
    });
    std::thread opener([&] {
        while (!rendering) std::this_thread::yield();
        vt_song* second = nullptr;
        ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &second), VT_OK);
        secondBytes = render_to_end(second, 1000);
        EXPECT_EQ(vt_song_close(second), VT_OK);
    });
    renderer.join();
    opener.join();
    EXPECT_TRUE(firstBytes == toneAlone);
    EXPECT_TRUE(secondBytes == fixtureAlone);
    EXPECT_EQ(vt_end(synth), VT_OK);
}

// A live song fed from one thread while file songs of the same synth render on two others:
// each gives what it gives alone.
TEST(LibraryThreads, ALiveSongBesideFileSongsOnOtherThreads) {
    FixtureSet fixtures;
    std::string tone = toneSong(fixtures);
    std::string toneAlone = alone(fixtures, tone, nullptr);
    std::string fixtureAlone = alone(fixtures, fixtures.song, nullptr);
    vt_synth* synth = start_library(fixtures.configuration.c_str());
    std::string liveAlone = playLive(synth);

    std::string liveBytes, toneBytes, fixtureBytes;
    std::thread player([&] { liveBytes = playLive(synth); });
    std::thread others[2] = {std::thread([&] {
                                 vt_song* song = nullptr;
                                 ASSERT_EQ(vt_song_open_file(synth, tone.c_str(), &song), VT_OK);
                                 toneBytes = render_to_end(song, 600);
                             }),
                             std::thread([&] {
                                 vt_song* song = nullptr;
                                 ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &song),
                                           VT_OK);
                                 fixtureBytes = render_to_end(song, 1100);
                             })};
    player.join();
    for (std::thread& thread : others) thread.join();
    EXPECT_TRUE(liveBytes == liveAlone);
    EXPECT_TRUE(toneBytes == toneAlone);
    EXPECT_TRUE(fixtureBytes == fixtureAlone);
    EXPECT_EQ(vt_end(synth), VT_OK);
}

// Four threads on two synths of different settings, each opening, rendering, seeking and
// closing songs of its own over and over, while a fifth closes a song that one of them renders
// and ends a synth whose song another renders: every whole render matches the song's render
// alone, and a song that is gone fails with VT_ERROR_ARGUMENT instead of anything worse.
TEST(LibraryThreads, OpenCloseRenderAndSeekFromFourThreadsOnSeveralSynths) {
    FixtureSet fixtures;
    std::string songs[2] = {fixtures.song, toneSong(fixtures)};
    vt_settings settings[2];
    vt_default_settings(&settings[0]);
    vt_default_settings(&settings[1]);
    settings[1].rate = 22050;
    settings[1].channels = 1;
    const int32_t frameBytes[2] = {4, 2};
    std::string expected[2][2];
    for (int s = 0; s < 2; ++s)
        for (int n = 0; n < 2; ++n)
            expected[s][n] = alone(fixtures, songs[n], &settings[s], frameBytes[s]);

    vt_synth* synths[2];
    for (int s = 0; s < 2; ++s)
        synths[s] = start_library(fixtures.configuration.c_str(), &settings[s]);
    vt_synth* doomed = start_library(fixtures.configuration.c_str());
    vt_song* closedByOther = nullptr;
    vt_song* endedByOther = nullptr;
    ASSERT_EQ(vt_song_open_file(synths[0], songs[1].c_str(), &closedByOther), VT_OK);
    ASSERT_EQ(vt_song_open_file(doomed, songs[1].c_str(), &endedByOther), VT_OK);

    std::atomic<int> mismatches{0};
    std::atomic<int> renderingShared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                int s = (t + round) % 2, n = (t / 2 + round) % 2;
                vt_song* song = nullptr;
                if (vt_song_open_file(synths[s], songs[n].c_str(), &song) != VT_OK) {
                    ++mismatches;
                    continue;
                }
                std::vector<char> buffer(size_t(777) * size_t(frameBytes[s]));
                EXPECT_EQ(vt_render(song, buffer.data(), 777), 777);
                EXPECT_EQ(vt_seek(song, 30000 + 1000 * t), VT_OK);
                EXPECT_EQ(vt_render(song, buffer.data(), 777), 777);
                EXPECT_EQ(vt_seek(song, 0), VT_OK);
                if (render_to_end(song, 333 + 1000 * t, frameBytes[s]) != expected[s][n])
                    ++mismatches;
                EXPECT_EQ(vt_song_close(song), VT_OK);
            }
            // Two of them keep rendering a song that the fifth thread takes away.
            vt_song* shared = t == 0 ? closedByOther : t == 1 ? endedByOther : nullptr;
            if (!shared) return;
            int16_t frames[2 * 256];
            EXPECT_EQ(vt_render(shared, frames, 256), 256);
            ++renderingShared;
            int32_t result;
            while ((result = vt_render(shared, frames, 256)) == 256) vt_seek(shared, 0);
            EXPECT_EQ(result, VT_ERROR_ARGUMENT);
        });
    }
    while (renderingShared < 2) std::this_thread::yield();
    EXPECT_EQ(vt_song_close(closedByOther), VT_OK);
    EXPECT_EQ(vt_end(doomed), VT_OK);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
    for (vt_synth* synth : synths) EXPECT_EQ(vt_end(synth), VT_OK);
}

}  // namespace
