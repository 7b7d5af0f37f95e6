// Renders every song of a folder through libveltrona, as a program that embeds it does (44100
// Hz, 16-bit stereo, default settings, the default instrument set), pulling the frames into a
// buffer of its own that is then thrown away, and prints the real-time factor: seconds of
// audio per second of CPU time. Opening a song (reading it and loading the patches it needs)
// is timed apart from the rendering. Each pass starts the engine afresh, with no instrument
// loaded; the best pass counts. Beside bench_render's figures for the engine's own song loop,
// this shows what the library's calls cost.
//
//     bench_library [--passes N] [--buffer FRAMES] [--config FILE] [SONG_FOLDER]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "veltrona/veltrona.h"

namespace {

struct SongFigures {
    std::string name;
    double audioSeconds = 0;
    double openSeconds = 0;    // CPU: read, events prepared, patches loaded
    double renderSeconds = 0;  // CPU
    double cpuSeconds() const { return openSeconds + renderSeconds; }
};

bool renderOne(vt_synth* synth, const std::string& path, std::vector<int16_t>& buffer,
               SongFigures& figures) {
    double start = bench::processCpuSeconds();
    vt_song* song = nullptr;
    if (vt_song_open_file(synth, path.c_str(), &song) != VT_OK) return false;
    double opened = bench::processCpuSeconds();
    int32_t frames = int32_t(buffer.size() / 2);
    int64_t total = 0;
    while (int32_t count = vt_render(song, buffer.data(), frames)) {
        if (count < 0) return false;
        total += count;
    }
    double rendered = bench::processCpuSeconds();
    vt_song_close(song);
    figures.audioSeconds = double(total) / 44100;
    figures.openSeconds = opened - start;
    figures.renderSeconds = rendered - opened;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bench::SongBenchArguments arguments;
    arguments.passes = 3;
    arguments.values["--config"] = KELVRAN_SOURCE_CONFIG_DIR "/kelvran.cfg";
    arguments.values["--buffer"] = "4096";
    if (!bench::readSongBenchArguments(
            argc, argv, "bench_library [--passes N] [--buffer FRAMES] [--config FILE] [SONG_FOLDER]",
            arguments))
        return 1;
    const std::string& folder = arguments.folder;
    const std::string& configuration = arguments.values["--config"];
    int passes = arguments.passes;
    int32_t bufferFrames = std::max(1, std::atoi(arguments.values["--buffer"].c_str()));
    std::vector<std::string> songs = bench::songsIn(folder);
    if (songs.empty()) return bench::reportMissingSongs(folder);

    std::vector<int16_t> buffer(2 * size_t(bufferFrames));
    std::vector<SongFigures> best(songs.size());
    SongFigures total;
    for (int pass = 0; pass < passes; ++pass) {
        vt_synth* synth = nullptr;
        if (vt_start(configuration.c_str(), nullptr, &synth) != VT_OK) {
            std::fprintf(stderr, "cannot start the library: %s\n", vt_error_text());
            return 1;
        }
        SongFigures sum;
        for (size_t s = 0; s < songs.size(); ++s) {
            SongFigures figures;
            figures.name = bench::baseName(songs[s]);
            if (!renderOne(synth, songs[s], buffer, figures)) {
                std::fprintf(stderr, "%s: %s\n", songs[s].c_str(), vt_error_text());
                return 1;
            }
            sum.audioSeconds += figures.audioSeconds;
            sum.openSeconds += figures.openSeconds;
            sum.renderSeconds += figures.renderSeconds;
            if (pass == 0 || figures.cpuSeconds() < best[s].cpuSeconds()) best[s] = figures;
        }
        vt_end(synth);
        if (pass == 0 || sum.cpuSeconds() < total.cpuSeconds()) total = sum;
    }

    std::printf("Through libveltrona: %zu songs of %s, 44100 Hz 16-bit stereo, buffers of %d "
                "frames\n",
                songs.size(), folder.c_str(), int(bufferFrames));
    std::printf("best of %d passes, CPU seconds (user + system)\n\n", passes);
    std::printf("%-16s %9s %8s %9s %10s\n", "song", "audio s", "open s", "render s",
                "x realtime");
    total.name = "all songs";
    best.push_back(total);
    for (const SongFigures& f : best) {
        if (&f == &best.back()) std::printf("\n");
        std::printf("%-16s %9.1f %8.3f %9.3f %10.0f\n", f.name.c_str(), f.audioSeconds,
                    f.openSeconds, f.renderSeconds, f.audioSeconds / f.cpuSeconds());
    }
    std::printf("\nreal-time factor of the whole render: %.0f (%.3f CPU s for %.0f s of audio; "
                "opening the songs %.3f s)\n",
                total.audioSeconds / total.cpuSeconds(), total.cpuSeconds(), total.audioSeconds,
                total.openSeconds);
    std::printf("real-time factor of the rendering alone: %.0f\n",
                total.audioSeconds / total.renderSeconds);
    std::printf("peak memory of this process: %.1f MB\n", bench::peakKilobytes() / 1024.0);
    return 0;
}
