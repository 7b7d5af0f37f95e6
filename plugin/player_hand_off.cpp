#include "plugin/player_hand_off.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/hand_off_protocol.h"
#include "platform/process_start.h"
#include "platform/shared_block.h"
#include "platform/window_registry.h"

WindowAddress playerWindow;

const char* const DemonStartTitle = "KELVRAN Demon Start Error";

namespace {

constexpr auto searchPause = std::chrono::milliseconds(100);

void messageToStandardError(const std::string& text, const std::string& title) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

HandOffMessageCall messageCall = messageToStandardError;

// A relative folder counts from the current folder (the player is started in the folder, so
// its program and the folder it is told must not be relative). "" stays: it is the root.
std::string absoluteDirectory(const std::string& directory) {
    if (directory.empty() || directory[0] == '/') return directory;
    char current[4096];
    if (!getcwd(current, sizeof current)) return directory;
    std::string base = current;
    return base == "/" ? "/" + directory : base + "/" + directory;
}

// Opens the block, puts `text` into it and sends `command`. False when the text does not fit
// whole, or the block or the window cannot be reached.
bool handOff(const std::string& text, uint32_t command, bool* fitted) {
    *fitted = true;
    if (playerWindow.empty()) return false;
    SharedBlock block;
    std::string error;
    if (!block.open(shared_block_name(SharedFileNameBlockName), &error)) return false;
    size_t length = std::min(text.size(), SharedBlockSize - 1);
    std::memcpy(block.data(), text.data(), length);
    block.data()[length] = '\0';
    if (std::strlen(block.data()) != text.size()) {
        *fitted = false;
        return false;
    }
    return send_window_command(playerWindow, command);
}

}  // namespace

void set_hand_off_messages(HandOffMessageCall call) {
    messageCall = call ? call : messageToStandardError;
}

void hand_off_message(const std::string& text, const std::string& title) { messageCall(text, title); }

WindowAddress find_player_window() {
    playerWindow = find_window_by_title(PlayerWindowTitle);
    return playerWindow;
}

std::string player_program(const std::string& directory) {
    return absoluteDirectory(directory) + "/kelvran";
}

bool player_program_exists(const std::string& directory) {
    return is_executable_file(player_program(directory));
}

bool start_player(const std::string& directory) {
    // A folder without the program has been reported already (or the user gave up asking).
    if (!player_program_exists(directory)) return false;
    std::string folder = absoluteDirectory(directory);
    pid_t pid = 0;
    std::string error;
    if (!start_detached_program(player_program(directory), folder.empty() ? "/" : folder, &pid,
                                &error)) {
        hand_off_message("The demon could not be started: " + error, DemonStartTitle);
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PlayerStartTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(searchPause);
        if (!find_player_window().empty()) return true;
        if (!process_exists(pid)) break;
        std::this_thread::sleep_for(searchPause);
    }
    // One last look: the window may have come while the process was checked.
    if (!find_player_window().empty()) return true;
    hand_off_message(process_exists(pid)
                            ? "The demon was started, but its window did not appear within " +
                                  std::to_string(PlayerStartTimeoutMs / 1000) +
                                  " seconds.  No file was handed to it."
                            : "The demon was started, but it ended before its window appeared.  "
                              "No file was handed to it.",
                     DemonStartTitle);
    return false;
}

bool hand_off_directory(const std::string& directory) {
    bool fitted = true;
    return handOff(absoluteDirectory(directory), HandOffSetDirectory, &fitted);
}

HandOffResult hand_off_file(const std::string& folder, const std::string& name) {
    if (folder.size() > MaxHandOffFolderLength) return HandOffResult::Refused;
    std::string path = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
    if (path.size() > MaxPlayerFileNameLength) return HandOffResult::Refused;
    bool fitted = true;
    if (handOff(path, HandOffLoadSharedName, &fitted)) return HandOffResult::HandedOff;
    return fitted ? HandOffResult::NoPlayer : HandOffResult::Refused;
}

void post_player_command(uint32_t command) { post_window_command(playerWindow, command); }
