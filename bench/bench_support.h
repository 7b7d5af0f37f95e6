// Small helpers shared by the benchmark programs: CPU clocks, peak memory, the songs of a
// folder, and a quiet control interface.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/control/control_interface.h"

namespace bench {

// CPU time of the whole process so far (user and system), in seconds.
inline double processCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

// Peak resident memory of this process so far, in kilobytes.
inline long peakKilobytes() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The command line of a song benchmark: "--passes N", the options of `valued` with their
// value, the flags of `flags`, and the song folder. Anything else prints `usage` on standard
// error and gives false.
struct SongBenchArguments {
    std::string folder = "../shared/corpus/blupi";
    int passes;
    std::map<std::string, std::string> values;  // preset to the defaults of the options
    std::map<std::string, bool> flags;          // every flag false until given
};

inline bool readSongBenchArguments(int argc, char** argv, const char* usage,
                                   SongBenchArguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool valued = argument == "--passes" || arguments.values.count(argument);
        if (valued && i + 1 < argc) {
            std::string value = argv[++i];
            if (argument == "--passes")
                arguments.passes = std::max(1, std::atoi(value.c_str()));
            else
                arguments.values[argument] = value;
        } else if (arguments.flags.count(argument)) {
            arguments.flags[argument] = true;
        } else if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "usage: %s\n", usage);
            return false;
        } else {
            arguments.folder = argument;
        }
    }
    return true;
}

// The .mid files of `folder`, sorted by name; empty when the folder does not exist.
inline std::vector<std::string> songsIn(const std::string& folder) {
    std::vector<std::string> songs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (entry.is_regular_file() && (extension == ".mid" || extension == ".midi"))
            songs.push_back(entry.path().string());
    }
    std::sort(songs.begin(), songs.end());
    return songs;
}

// The message every song benchmark gives when the songs are not where it looks.
inline int reportMissingSongs(const std::string& folder) {
    std::fprintf(stderr,
                 "No MIDI songs in \"%s\": the folder is missing or empty.\n"
                 "The songs are not part of the project; give their folder as the argument "
                 "(make bench SONGS=<folder>).\n",
                 folder.c_str());
    return 2;
}

inline std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Level-0 reports seen by quietInterface other than "Loading instrument ...": instruments that
// could not be found or loaded, files that could not be read.
inline int32_t errorReports = 0;

// A control interface that shows nothing and only counts errorReports; the engine's own lines
// ("Load Instr") are dropped.
struct QuietInterface : InterfaceMode {
    QuietInterface() : InterfaceMode("quiet", 'q') {
        verbosity = 0;
        opened = 1;
        notices = nullptr;
    }
    void report(int32_t, int32_t level, const char* format, va_list) override {
        if (level == 0 && std::strncmp(format, "Loading", 7) != 0) ++errorReports;
    }
};

}  // namespace bench
