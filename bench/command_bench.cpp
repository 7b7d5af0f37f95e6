// Renders every song of a folder with the veltrona program, one process per song writing a
// WAVE file as a user would run it, and the same songs with FluidSynth (Debian's fluidsynth
// with the TimGM6mb bank, chorus and reverb off) in the same run, and prints for both the CPU
// time (user + system, from the finished process), the real-time factor, the peak memory, and
// how many times faster veltrona is. FluidSynth is optional: without it the comparison is
// left out. The WAVE files go to a temporary folder and are deleted after each song.
//
//     bench_command [--passes N] [--veltrona PROGRAM] [SONG_FOLDER]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr const char* SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Run {
    double cpuSeconds = 0;
    double audioSeconds = 0;
    long peakKilobytes = 0;
};

// Runs a program with its output and messages thrown away; the figures of the finished
// process, or nothing when it failed.
std::optional<rusage> runQuietly(const std::vector<std::string>& arguments) {
    pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return usage;
}

// Seconds of audio in a WAVE file, from its format and the size of its data chunk (or of
// the rest of the file when the chunk says it runs to the end).
double waveSeconds(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto get32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return 0;
    uint32_t bytesPerSecond = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = get32(at + 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && at + 20 <= bytes.size())
            bytesPerSecond = get32(at + 16);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            uint64_t data = std::min<uint64_t>(size, bytes.size() - at - 8);
            return bytesPerSecond ? double(data) / bytesPerSecond : 0;
        }
        at += 8 + size + (size & 1);
    }
    return 0;
}

std::optional<Run> render(const std::vector<std::string>& arguments, const std::string& wave,
                          int passes) {
    std::optional<Run> best;
    for (int pass = 0; pass < passes; ++pass) {
        std::optional<rusage> usage = runQuietly(arguments);
        if (!usage) {
            std::remove(wave.c_str());
            return std::nullopt;
        }
        Run run;
        run.cpuSeconds = bench::seconds(usage->ru_utime) + bench::seconds(usage->ru_stime);
        run.peakKilobytes = usage->ru_maxrss;
        run.audioSeconds = waveSeconds(wave);
        std::remove(wave.c_str());
        if (!best || run.cpuSeconds < best->cpuSeconds) best = run;
    }
    return best;
}

bool isExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The program's path along PATH, or "" when it is not there.
std::string findInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string candidate = list.substr(start, end - start) + "/" + program;
        if (isExecutable(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

struct Totals {
    double cpu = 0, audio = 0;
    long peak = 0;
    int songs = 0;
    void add(const Run& run) {
        cpu += run.cpuSeconds;
        audio += run.audioSeconds;
        peak = std::max(peak, run.peakKilobytes);
        ++songs;
    }
};

void printRun(const std::optional<Run>& run) {
    if (run)
        std::printf(" %8.3f %9.0f %8.1f", run->cpuSeconds, run->audioSeconds / run->cpuSeconds,
                    run->peakKilobytes / 1024.0);
    else
        std::printf(" %8s %9s %8s", "-", "-", "-");
}

}  // namespace

int main(int argc, char** argv) {
    bench::SongBenchArguments arguments;
    arguments.passes = 1;
    arguments.values["--veltrona"] = VELTRONA_PROGRAM;
    if (!bench::readSongBenchArguments(
            argc, argv, "bench_command [--passes N] [--veltrona PROGRAM] [SONG_FOLDER]",
            arguments))
        return 1;
    const std::string& folder = arguments.folder;
    const std::string& veltrona = arguments.values["--veltrona"];
    int passes = arguments.passes;
    std::vector<std::string> songs = bench::songsIn(folder);
    if (songs.empty()) return bench::reportMissingSongs(folder);
    if (!isExecutable(veltrona)) {
        std::fprintf(stderr, "The veltrona program is not at %s: build it first.\n",
                     veltrona.c_str());
        return 1;
    }

    std::string fluidsynth = findInPath("fluidsynth");
    bool compare = !fluidsynth.empty() && access(SoundFont, R_OK) == 0;
    if (!compare)
        std::printf("FluidSynth is not installed (Debian packages fluidsynth and "
                    "timgm6mb-soundfont): the comparison is left out.\n");

    char scratchTemplate[] = "/tmp/kelvran-bench-XXXXXX";
    const char* scratch = mkdtemp(scratchTemplate);
    if (!scratch) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string wave = std::string(scratch) + "/out.wav";

    std::printf("One process per song writing a WAVE file: %zu songs of %s, 44100 Hz 16-bit "
                "stereo; CPU seconds (user + system) of the finished process, best of %d\n\n",
                songs.size(), folder.c_str(), passes);
    std::printf("%-16s %8s %9s %8s", "", "veltrona", "", "");
    if (compare) std::printf(" %8s %9s %8s %8s", "FluidSy.", "", "", "");
    std::printf("\n%-16s %8s %9s %8s", "song", "CPU s", "x realtm", "peak MB");
    if (compare) std::printf(" %8s %9s %8s %8s", "CPU s", "x realtm", "peak MB", "ratio");
    std::printf("\n");

    // Ratios are taken over the songs that both rendered.
    Totals ours, theirs, pairOurs, pairTheirs;
    for (const std::string& song : songs) {
        std::optional<Run> mine =
            render({veltrona, "-Ow", "-o", wave, song}, wave, passes);
        std::optional<Run> other;
        if (compare)
            other = render({fluidsynth, "-ni", "-R", "0", "-C", "0", "-F", wave, "-r", "44100",
                            SoundFont, song},
                           wave, passes);
        std::printf("%-16s", bench::baseName(song).c_str());
        printRun(mine);
        if (compare) {
            printRun(other);
            if (mine && other) std::printf(" %8.1f", other->cpuSeconds / mine->cpuSeconds);
        }
        std::printf("\n");
        std::fflush(stdout);
        if (mine) ours.add(*mine);
        if (other) theirs.add(*other);
        if (mine && other) pairOurs.add(*mine), pairTheirs.add(*other);
    }
    rmdir(scratch);

    std::printf("\n%-16s", "all songs");
    printRun(Run{ours.cpu, ours.audio, ours.peak});
    if (compare) {
        printRun(Run{theirs.cpu, theirs.audio, theirs.peak});
        if (pairOurs.cpu > 0) std::printf(" %8.1f", pairTheirs.cpu / pairOurs.cpu);
    }
    std::printf("\n");
    if (ours.songs != int(songs.size()))
        std::printf("veltrona failed on %d songs\n", int(songs.size()) - ours.songs);
    if (compare && theirs.songs != int(songs.size()))
        std::printf("FluidSynth failed on %d songs\n", int(songs.size()) - theirs.songs);
    if (compare && pairOurs.cpu > 0)
        std::printf("veltrona is %.1f times faster than FluidSynth on the same %d songs "
                    "(CPU time)\n",
                    pairTheirs.cpu / pairOurs.cpu, pairOurs.songs);
    return ours.songs == int(songs.size()) ? 0 : 1;
}
