// A stand-in for the player program in the plug-in's tests: it registers a window with the
// player's title, creates the shared block, and writes every command it gets to the file named
// by KELVRAN_TEST_PLAYER_LOG, one line each: "start <folder>", "<id> sent|posted", and for 412
// and 414 the block's text after the id. 414 changes its current folder as the player does.
//
// KELVRAN_TEST_PLAYER_MODE: "silent" never shows a window, "exit" ends at once, "deaf" logs
// 412 but never answers it (as a player whose main thread hangs).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hand_off_protocol.h"
#include "platform/shared_block.h"
#include "platform/window_registry.h"

namespace {

std::mutex logLock;

void logLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(logLock);
    const char* path = std::getenv("KELVRAN_TEST_PLAYER_LOG");
    if (!path) return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
}

}  // namespace

int main() {
    const char* mode = std::getenv("KELVRAN_TEST_PLAYER_MODE");
    std::string modeText = mode ? mode : "";
    if (modeText == "exit") return 3;
    // SIGTERM and SIGINT are taken by sigwait below, in this thread only.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    char folder[4096] = "";
    (void)!getcwd(folder, sizeof folder);
    logLine(std::string("start ") + folder);
    if (modeText == "silent") {
        for (;;) pause();
    }

    SharedBlock block;
    std::string error;
    if (!block.create(shared_block_path(SharedFileNameBlockName), &error)) {
        std::fprintf(stderr, "test player: %s\n", error.c_str());
        return 1;
    }
    WindowRegistration registration;
    std::vector<std::shared_ptr<CommandReply>> unanswered;
    bool deaf = modeText == "deaf";
    bool started = registration.start(
        PlayerWindowTitle,
        [&block, &unanswered, deaf](uint32_t, uint32_t first, uint32_t, std::shared_ptr<CommandReply> reply) {
            uint32_t id = command_id(first);
            std::string line = std::to_string(id) + (reply ? " sent" : " posted");
            if (id == HandOffLoadSharedName || id == HandOffSetDirectory) {
                std::string text;
                block.read_text(&text);
                line += " " + text;
                if (id == HandOffSetDirectory) (void)!chdir(text.c_str());
            }
            logLine(line);
            if (deaf && id == HandOffLoadSharedName) unanswered.push_back(reply);
            else if (reply) reply->handled();
        },
        &error);
    if (!started) {
        std::fprintf(stderr, "test player: %s\n", error.c_str());
        return 1;
    }
    // Ended by a signal from the test.
    int signalNumber = 0;
    sigwait(&endSignals, &signalNumber);
    registration.stop();
    return 0;
}
