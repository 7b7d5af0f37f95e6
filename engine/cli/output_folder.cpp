/*
 * Renders each song of a folder command line into its own file, with one fresh engine run per
 * song. The parsed options become a FolderRequest, and bad combinations are refused, including two
 * songs that share an output path. engine_check then validates the options once, before the folder
 * is made. Worker threads claim song indices from an atomic counter, and each calls engine_main
 * with a one-song argument vector. The largest per-song status is returned.
 */
#include "engine/cli/output_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/cli/mode_ending.h"
#include "engine/cli/program_status.h"
#include "engine/control/path_name.h"
#include "engine/driver/engine_main.h"
#include "engine/driver/engine_options.h"
#include "engine/driver/help_text.h"

namespace {

// What the command line asks of the folder render.
struct FolderRequest {
    // Null without --output-dir, which render_to_output_folder reports as a --jobs given without
    // it.
    const char* folder = nullptr;
    // Points into line.options, so it is valid only while `line` lives.
    const ParsedOption* jobs = nullptr;
    char modeLetter = '\0';  // of the last -O; '\0' without one
    bool outputNamed = false;
    std::vector<std::string> optionWords;  // every option but -o, --output-dir and --jobs
    std::vector<const char*> songs;
};

// When --output-dir, --jobs or -O is repeated, the last one wins. Every other option keeps its
// spelling, followed by its value as a separate word when it has one, in command-line order.
FolderRequest read_request(const ParsedCommandLine& line, const std::vector<char*>& arguments) {
    FolderRequest request;
    for (const ParsedOption& parsed : line.options) {
        const EngineOption& option = *parsed.option;
        if (option.name && std::strcmp(option.name, "output-dir") == 0) {
            request.folder = parsed.value;
            continue;
        }
        if (option.name && std::strcmp(option.name, "jobs") == 0) {
            request.jobs = &parsed;
            continue;
        }
        if (option.letter == 'o') {
            request.outputNamed = true;
            continue;
        }
        // The mode letter is the value's first character; the -O itself still reaches the engine
        // through optionWords.
        if (option.letter == 'O') request.modeLetter = parsed.value[0];
        request.optionWords.push_back(parsed.spelled);
        if (parsed.value) request.optionWords.push_back(parsed.value);
    }
    request.songs.assign(arguments.begin() + line.firstSong, arguments.end());
    return request;
}

// "song" for "songs/song.mid": the name without its folders and its last ending.
std::string song_stem(const char* song) {
    std::string name = name_after_last_slash(song);
    size_t dot = name.rfind('.');
    // A leading dot starts no ending: ".hidden" stays ".hidden", while "a.b.mid" becomes "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The folder exists afterwards (made when missing, its parent must exist); false after saying
// why not.
bool make_folder(const char* folder) {
    struct stat status;
    if (stat(folder, &status) == 0) {
        if (S_ISDIR(status.st_mode)) return true;
        std::fprintf(stderr, "--output-dir: '%s' is not a folder\n", folder);
        return false;
    }
    // Only the last folder is made, so a missing parent fails here and its reason is printed.
    if (mkdir(folder, 0777) == 0) return true;
    std::fprintf(stderr, "--output-dir: '%s': %s\n", folder, std::strerror(errno));
    return false;
}

// Messages of the songs, one whole line each, and the count of songs done on a terminal.
class FolderProgress {
public:
    // Shows "0 of N" at once, before any song has a message.
    explicit FolderProgress(size_t total) : total_(total), terminal_(isatty(STDERR_FILENO)) {
        draw();
    }

    // Under the lock it erases the status line, prints the message as one whole line and redraws
    // the status below it, so messages from parallel songs never interleave.
    void message(const std::string& song, const std::string& text) {
        std::lock_guard<std::mutex> hold(lock_);
        clear();
        // The engine's messages about a song begin with its name; the others get it.
        bool named = text.compare(0, song.size(), song) == 0;
        // For example, song "a.mid" with text "cannot open" prints "a.mid: cannot open".
        std::fprintf(stderr, "%s%s%s\n", named ? "" : song.c_str(), named ? "" : ": ",
                     text.c_str());
        draw();
    }
    void songDone() {
        std::lock_guard<std::mutex> hold(lock_);
        ++done_;
        clear();
        draw();
    }
    // Ends a status line still on screen, so later output starts on a line of its own.
    void end() {
        std::lock_guard<std::mutex> hold(lock_);
        if (shown_) std::fputc('\n', stderr);
        shown_ = false;
    }

private:
    void clear() {
        // A carriage return followed by the erase-to-end-of-line escape wipes the unterminated
        // status line in place.
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }
    void draw() {
        // Off a terminal shown_ stays false, so clear() and end() write nothing.
        if (!terminal_) return;
        std::fprintf(stderr, "Songs done: %zu of %zu", done_, total_);
        std::fflush(stderr);
        shown_ = true;
    }

    std::mutex lock_;
    size_t done_ = 0;
    size_t total_;
    bool terminal_;
    bool shown_ = false;
};

// The vector of one song's run: what a one-song run `veltrona -o FILE SONG` with the same
// options would get, with the mode (WAVE unless -O chose one) first, as it inserts it.
std::vector<std::string> song_arguments(const char* program, const FolderRequest& request,
                                        const std::string& file, const char* song) {
    std::vector<std::string> words = {program};
    // Without -O the files were named with the "wav" ending, so -Ow comes first; for example
    // {program, "-Ow", "-o", "DIR/a.wav", "--", "a.mid"} when there are no other options.
    if (!request.modeLetter) words.push_back("-Ow");
    words.insert(words.end(), request.optionWords.begin(), request.optionWords.end());
    words.insert(words.end(), {"-o", file, "--", song});
    return words;
}

// Each call gives a fresh run with its own copy of the places, so nothing carries from the check
// run or one song into another.
std::unique_ptr<EngineRun> new_run(const std::vector<ConfigurationPlace>& places) {
    auto run = std::make_unique<EngineRun>();
    run->useInterface(run->consoleInterface);
    run->configurationPlaces = places;
    return run;
}

// `words` is taken by value, so the pointers in argv stay valid through the call; the count leaves
// out the terminating null.
int32_t call_engine(int32_t (*entry)(EngineRun&, int32_t, char**), EngineRun& run,
                    std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return entry(run, int32_t(words.size()), argv.data());
}

// The songs to render at a time: --jobs, or one per core; 0 after writing `error`.
int jobs_wanted(const FolderRequest& request, std::string& error) {
    unsigned cores = std::thread::hardware_concurrency();
    if (!request.jobs) return int(cores > 0 ? cores : 1);
    const ParsedOption& jobs = *request.jobs;
    int64_t count;
    if (parse_whole_number(jobs.value, &count) && count >= jobs.option->lowest &&
        count <= jobs.option->highest)
        return int(count);
    error = jobs.spelled + ": '" + jobs.value + "' is not " + jobs.option->what + " " +
            jobs.option->range(true);
    return 0;
}

}  // namespace

// Every refusal returns before any song starts. The command-line, duplicate-file, mode and folder
// failures return 1; a failed check run returns its own status.
int render_to_output_folder(const ParsedCommandLine& line, const std::vector<char*>& arguments) {
    const char* program = arguments[0];
    const char* programName = name_after_last_slash(program);
    FolderRequest request = read_request(line, arguments);
    auto commandLineError = [&](const char* text) {
        std::fprintf(stderr, "%s\nTry '%s --help' for the options.\n", text, programName);
        return 1;
    };
    if (!request.folder) return commandLineError("--jobs: only with --output-dir");
    if (request.outputNamed)
        return commandLineError("--output-dir: -o cannot be given with it (each song gets a "
                                "file of its own)");
    std::string jobsError;
    int jobs = jobs_wanted(request, jobsError);
    if (jobs == 0) return commandLineError(jobsError.c_str());
    if (request.songs.empty()) {
        print_usage(programName);
        return 1;
    }
    for (const char* song : request.songs)
        if (std::strcmp(song, "-") == 0)
            return commandLineError("--output-dir: a song from standard input (\"-\") has no "
                                    "name to give its file");

    // The file of each song, none written twice.
    const char* ending = file_ending_for_mode(request.modeLetter ? request.modeLetter : 'w');
    // "out/" gives "out/a.wav", while a lone "/" keeps its slash.
    std::string folder = request.folder;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::vector<std::string> files;
    std::map<std::string, const char*> songOfFile;
    for (const char* song : request.songs) {
        // A mode without a file ending yields names ending in "out"; such a mode is refused after
        // the check run, before anything is written.
        files.push_back(folder + "/" + song_stem(song) + "." + (ending ? ending : "out"));
        // "a/x.mid" and "b/x.mid", or one song given twice, map to one file and stop the command
        // before anything renders.
        auto [at, added] = songOfFile.emplace(files.back(), song);
        if (!added) {
            std::fprintf(stderr, "--output-dir: '%s' and '%s' would both be written to %s\n",
                         at->second, song, files.back().c_str());
            return 1;
        }
    }

    // The options and the configuration, checked once.
    std::vector<ConfigurationPlace> places =
        configuration_places(this_process_configuration_sources());
    {
        // The check run sees the first song's full argument vector, so the engine judges exactly
        // the options the song runs will use.
        auto check = new_run(places);
        int32_t status = call_engine(engine_check, *check,
                                     song_arguments(program, request, files[0], request.songs[0]));
        if (status != 0) return status;
        // This is tested after the engine check, so the engine's own complaints about the options
        // come first.
        if (!ending) {
            std::fprintf(stderr, "--output-dir: the %s writes no file: choose a file mode with "
                                 "-O (w, r, f or v)\n",
                         check->currentOutputMode->description);
            return 1;
        }
    }
    if (!make_folder(request.folder)) return 1;

    FolderProgress progress(request.songs.size());
    std::atomic<size_t> next{0};
    std::atomic<int> worst{0};
    auto work = [&] {
        // Each worker claims the next index and stops once past the last song, so each song is
        // rendered by exactly one worker.
        for (size_t i; (i = next.fetch_add(1)) < request.songs.size();) {
            std::string song = request.songs[i];
            auto run = new_run(places);
            // `song` and `progress` both outlive the run, which is destroyed at the end of this
            // iteration.
            run->consoleInterface.lineSink = [&](const std::string& text) {
                progress.message(song, text);
            };
            int32_t status =
                call_engine(engine_main, *run, song_arguments(program, request, files[i], song.c_str()));
            int result = program_status(*run, status);
            // Raises worst only to a larger result: a failed compare_exchange_weak reloads seen
            // and retries. For example, with worst at 3, a result of 4 stores 4, while a result of
            // 0 changes nothing.
            for (int seen = worst.load(); result > seen && !worst.compare_exchange_weak(seen, result);) {
            }
            progress.songDone();
        }
    };
    std::vector<std::thread> workers;
    // No more threads than songs are started: 8 jobs for 3 songs start 3 threads.
    for (int j = 0; j < std::min<int>(jobs, int(request.songs.size())); ++j)
        workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    progress.end();
    return worst.load();
}
