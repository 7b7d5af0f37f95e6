// kelvran-open FILE...: hands MIDI files to the running KELVRAN player, starting it when none
// runs, the way a web page's plug-in does: each file's full path goes through the shared block
// with command 412, then Play (400) is posted; the player's play mode decides whether the file
// plays at once or joins the running list. A file manager or a browser opens MIDI files with it.
//
// The player started is the kelvran program beside this one.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hand_off_protocol.h"
#include "plugin/player_hand_off.h"

namespace {

void printUsage(FILE* stream) {
    std::fprintf(stream,
                 "Usage: kelvran-open MIDI-FILE...\n"
                 "Hands the files to the running KELVRAN player (starting it when needed), which\n"
                 "plays them as its play mode says.\n"
                 "\n"
                 "  -h, --help  show this help and exit\n"
                 "  --version   show the version and exit\n");
}

std::string ownDirectory() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            printUsage(stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("kelvran-open %s\n", KELVRAN_VERSION);
            return 0;
        }
        if (argument == "--") continue;
        files.push_back(argument);
    }
    if (files.empty()) {
        printUsage(stderr);
        return 2;
    }

    // Every file must be there and have a path the player can take before anything is started
    // or sent.
    std::vector<std::string> paths;
    for (const std::string& file : files) {
        std::error_code error;
        std::filesystem::path path = std::filesystem::canonical(file, error);
        if (error || !std::filesystem::is_regular_file(path)) {
            std::fprintf(stderr, "kelvran-open: %s: %s\n", file.c_str(),
                         error ? error.message().c_str() : "not a file");
            return 1;
        }
        std::string problem = hand_off_path_problem(path.parent_path().string(), path.filename().string());
        if (!problem.empty()) {
            std::fprintf(stderr, "kelvran-open: %s: %s\n", file.c_str(), problem.c_str());
            return 1;
        }
        paths.push_back(path.string());
    }

    // A player that does not answer, or a runtime folder that cannot be used, has been
    // reported: starting one more player would not help.
    PlayerSearch search = search_for_player();
    if (search == PlayerSearch::NotAnswering || search == PlayerSearch::Unreachable) return 1;
    if (search == PlayerSearch::Missing) {
        std::string directory = ownDirectory();
        if (!player_program_exists(directory)) {
            std::fprintf(stderr, "kelvran-open: the player %s is missing\n",
                         player_program(directory).c_str());
            return 1;
        }
        // The start waits for the window (or for the player another program is starting) and
        // says so in a message when it does not come; messages go to standard error here.
        if (!start_player(directory)) return 1;
    }

    for (const std::string& path : paths) {
        std::filesystem::path file(path);
        // Each file's Play reaches the player before another program's file.
        HandOffLock handingOff;
        if (hand_off_file(file.parent_path().string(), file.filename().string()) !=
            HandOffResult::HandedOff) {
            std::fprintf(stderr, "kelvran-open: %s could not be handed to the player\n", path.c_str());
            return 1;
        }
        post_player_command(HandOffPlay);
    }
    return 0;
}
