// libveltrona from several threads at once, as a game or a batch converter uses it (44100 Hz,
// 16-bit stereo, the default settings and instrument set):
//
//  - the longest vt_render call of 4096 frames while another thread opens the largest song of
//    the folder on the same synth, loading its instruments (a render must not wait for that);
//  - the songs of the folder rendered by one thread, then by N threads with a synth each, in
//    seconds of audio per second of wall time.
//
//     bench_threads [--threads N] [--passes N] [--config FILE] [SONG_FOLDER]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "veltrona/veltrona.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t Frames = 4096;
constexpr double Rate = 44100;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

vt_synth* startSynth(const std::string& configuration) {
    vt_synth* synth = nullptr;
    if (vt_start(configuration.c_str(), nullptr, &synth) != VT_OK) {
        std::fprintf(stderr, "cannot start the library: %s\n", vt_error_text());
        std::exit(1);
    }
    return synth;
}

vt_song* openSong(vt_synth* synth, const std::string& path) {
    vt_song* song = nullptr;
    if (vt_song_open_file(synth, path.c_str(), &song) != VT_OK) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), vt_error_text());
        std::exit(1);
    }
    return song;
}

// The songs the library opens (a song folder may hold files that are not MIDI files, which
// the other benchmarks report and pass over); each opened once on a synth of its own.
std::vector<std::string> playableSongs(const std::string& configuration,
                                       const std::vector<std::string>& songs) {
    vt_synth* synth = startSynth(configuration);
    std::vector<std::string> playable;
    for (const std::string& path : songs) {
        vt_song* song = nullptr;
        if (vt_song_open_file(synth, path.c_str(), &song) == VT_OK) {
            playable.push_back(path);
            vt_song_close(song);
        } else {
            std::fprintf(stderr, "%s (left out)\n", vt_error_text());
        }
    }
    vt_end(synth);
    return playable;
}

// Render calls of one song while another thread opens a song on the same synth.
struct OpenFigures {
    double openMs = 0;            // the open, instruments loaded
    double longestDuringMs = 0;   // the longest render call that overlapped the open
    int callsDuring = 0;
    double longestAloneMs = 0;    // the longest render call before the open began
};

OpenFigures renderWhileOpening(const std::string& configuration, const std::string& playing,
                               const std::string& largest) {
    vt_synth* synth = startSynth(configuration);
    vt_song* song = openSong(synth, playing);
    std::atomic<int> phase{0};  // 0 warming up, 1 the open runs, 2 done
    OpenFigures figures;
    std::thread renderer([&] {
        std::vector<int16_t> buffer(2 * Frames);
        int calls = 0;
        while (phase.load() != 2) {
            int current = phase.load();
            Clock::time_point start = Clock::now();
            int32_t count = vt_render(song, buffer.data(), Frames);
            double took = millisecondsSince(start);
            bool overlapped = current == 1 || phase.load() == 1;
            if (overlapped) {
                figures.longestDuringMs = std::max(figures.longestDuringMs, took);
                ++figures.callsDuring;
            } else if (current == 0 && ++calls > 20) {
                figures.longestAloneMs = std::max(figures.longestAloneMs, took);
            }
            if (count < Frames) vt_seek(song, 0);
            if (current == 0 && calls > 200) phase.compare_exchange_strong(current, 1);
        }
    });
    while (phase.load() == 0) std::this_thread::yield();
    Clock::time_point start = Clock::now();
    vt_song* opened = openSong(synth, largest);
    figures.openMs = millisecondsSince(start);
    phase = 2;
    renderer.join();
    vt_song_close(opened);
    vt_song_close(song);
    vt_end(synth);
    return figures;
}

// Renders every song once on each of `threadCount` threads, each with a synth of its own that
// has loaded every instrument the songs need beforehand; returns seconds of audio per second
// of wall time.
double throughput(const std::string& configuration, const std::vector<std::string>& songs,
                  int threadCount) {
    std::vector<vt_synth*> synths;
    for (int t = 0; t < threadCount; ++t) {
        synths.push_back(startSynth(configuration));
        for (const std::string& path : songs) vt_song_close(openSong(synths.back(), path));
    }
    std::atomic<size_t> next{0};
    std::atomic<int64_t> frames{0};
    Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int16_t> buffer(2 * Frames);
            for (size_t job; (job = next++) < songs.size() * size_t(threadCount);) {
                vt_song* song = openSong(synths[size_t(t)], songs[job % songs.size()]);
                while (int32_t count = vt_render(song, buffer.data(), Frames)) frames += count;
                vt_song_close(song);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    double seconds = millisecondsSince(start) / 1000;
    for (vt_synth* synth : synths) vt_end(synth);
    return double(frames) / Rate / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    bench::SongBenchArguments arguments;
    arguments.passes = 3;
    arguments.values["--config"] = KELVRAN_SOURCE_CONFIG_DIR "/kelvran.cfg";
    arguments.values["--threads"] =
        std::to_string(std::max(2u, std::thread::hardware_concurrency()));
    if (!bench::readSongBenchArguments(
            argc, argv, "bench_threads [--threads N] [--passes N] [--config FILE] [SONG_FOLDER]",
            arguments))
        return 1;
    const std::string& configuration = arguments.values["--config"];
    int threadCount = std::max(1, std::atoi(arguments.values["--threads"].c_str()));
    std::vector<std::string> songs = bench::songsIn(arguments.folder);
    if (songs.empty()) return bench::reportMissingSongs(arguments.folder);
    songs = playableSongs(configuration, songs);
    if (songs.empty()) return bench::reportMissingSongs(arguments.folder);
    auto size = [](const std::string& path) { return std::filesystem::file_size(path); };
    std::string largest = *std::max_element(
        songs.begin(), songs.end(),
        [&](const std::string& a, const std::string& b) { return size(a) < size(b); });
    std::string smallest = *std::min_element(
        songs.begin(), songs.end(),
        [&](const std::string& a, const std::string& b) { return size(a) < size(b); });

    std::printf("Render calls of %d frames of %s while another thread opens %s on the same "
                "synth (%d runs, each with a fresh synth)\n",
                Frames, bench::baseName(smallest).c_str(), bench::baseName(largest).c_str(),
                arguments.passes);
    std::vector<OpenFigures> runs;
    for (int pass = 0; pass < arguments.passes; ++pass)
        runs.push_back(renderWhileOpening(configuration, smallest, largest));
    auto byLongest = [](const OpenFigures& a, const OpenFigures& b) {
        return a.longestDuringMs < b.longestDuringMs;
    };
    const OpenFigures& best = *std::min_element(runs.begin(), runs.end(), byLongest);
    const OpenFigures& worst = *std::max_element(runs.begin(), runs.end(), byLongest);
    std::printf("the open took %.1f ms; %d render calls overlapped it\n", best.openMs,
                best.callsDuring);
    std::printf("longest render call while another thread opened a song: %.2f ms "
                "(worst run %.2f ms; before the open: %.2f ms; one call renders %.1f ms of "
                "audio)\n",
                best.longestDuringMs, worst.longestDuringMs, best.longestAloneMs,
                Frames / Rate * 1000);

    std::printf("\nThe %zu songs of %s rendered on 1 thread and on %d threads, a synth each\n",
                songs.size(), arguments.folder.c_str(), threadCount);
    double one = throughput(configuration, songs, 1);
    double many = throughput(configuration, songs, threadCount);
    std::printf("1 thread: %.0f s of audio per second; %d threads: %.0f s per second "
                "(%.2f times as much)\n",
                one, threadCount, many, many / one);
    return 0;
}
