#include "plugin/player_hand_off.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/cache_folder.h"
#include "platform/hand_off_protocol.h"
#include "platform/process_start.h"
#include "platform/runtime_folder.h"
#include "platform/runtime_lock.h"
#include "platform/shared_block.h"
#include "platform/window_registry.h"

WindowAddress playerWindow;

const char* const DemonStartTitle = "KELVRAN Demon Start Error";
const char* const DemonHandOffTitle = "KELVRAN Demon Hand-off Error";

namespace {

constexpr auto searchPause = std::chrono::milliseconds(100);

// The locks' files in the runtime folder.
constexpr const char* startLockName = "start.lock";
constexpr const char* handOffLockName = "hand-off.lock";
// A hand-off holds its lock for at most one answer's wait; a start for the window's wait and
// the hand-off of the folder.
constexpr int handOffLockTimeoutMs = CommandAnswerTimeoutMs + 2000;
constexpr int startLockTimeoutMs = PlayerStartTimeoutMs + handOffLockTimeoutMs + CommandAnswerTimeoutMs;

void messageToStandardError(const std::string& text, const std::string& title) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

HandOffMessageCall messageCall = messageToStandardError;

// The hand-off lock of this process: taken by the outermost HandOffLock, shared by those
// inside it.
RuntimeLock handOffLock;
int handOffDepth = 0;
bool handOffHeld = false;
std::string handOffError;

// A relative folder counts from the current folder (the player is started in the folder, so
// its program and the folder it is told must not be relative). "" stays: it is the root.
std::string absoluteDirectory(const std::string& directory) {
    if (directory.empty() || directory[0] == '/') return directory;
    char current[4096];
    if (!getcwd(current, sizeof current)) return directory;
    std::string base = current;
    return base == "/" ? "/" + directory : base + "/" + directory;
}

// Where a started player's output and errors go; "" (nowhere) when the cache folder cannot
// be had.
std::string playerLogPath() {
    std::string folder = cache_folder_path();
    std::string error;
    return make_private_folder(folder, true, &error) ? folder + "/player.log" : "";
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

void notHandedOff(const std::string& text, const std::string& reason) {
    hand_off_message(text + " was not handed to the demon: " + reason + ".", DemonHandOffTitle);
}

// Opens the block, puts `text` into it and sends `command`, holding the hand-off lock so that
// no other program writes the block before the player has copied the text out of it.
HandOffResult handOff(const std::string& text, uint32_t command) {
    if (playerWindow.empty()) return HandOffResult::NoPlayer;
    HandOffLock lock;
    if (!lock.held()) {
        notHandedOff(text, lock.error());
        return HandOffResult::NoAnswer;
    }
    SharedBlock block;
    std::string error;
    if (!block.open(shared_block_path(SharedFileNameBlockName), &error)) return HandOffResult::NoPlayer;
    // A text the block cannot hold whole is not handed over cut.
    if (text.size() > SharedBlockSize - 1 || text.find('\0') != std::string::npos) return HandOffResult::Refused;
    if (!block.write_text(text)) return HandOffResult::NoPlayer;
    switch (send_window_command(playerWindow, command)) {
    case CommandAnswer::Handled:
        return HandOffResult::HandedOff;
    case CommandAnswer::NoAnswer:
        notHandedOff(text, "it did not answer within " + std::to_string(CommandAnswerTimeoutMs / 1000) +
                               " seconds (it may be stopped or hung)");
        return HandOffResult::NoAnswer;
    case CommandAnswer::NoWindow:
    case CommandAnswer::Dropped:
        break;
    }
    return HandOffResult::NoPlayer;
}

// Starts the player and waits for its window; the caller holds the start lock.
bool startAndWait(const std::string& directory) {
    std::string folder = absoluteDirectory(directory);
    pid_t pid = 0;
    std::string error;
    if (!start_detached_program(player_program(directory), folder.empty() ? "/" : folder,
                                playerLogPath(), &pid, &error)) {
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

}  // namespace

void set_hand_off_messages(HandOffMessageCall call) {
    messageCall = call ? call : messageToStandardError;
}

void hand_off_message(const std::string& text, const std::string& title) { messageCall(text, title); }

PlayerSearch search_for_player() {
    WindowSearch search = search_windows(PlayerWindowTitle);
    playerWindow = search.window;
    if (!playerWindow.empty()) return PlayerSearch::Found;
    if (!search.folderError.empty()) {
        hand_off_message("The demon cannot be reached: " + search.folderError +
                             ".  No demon is started while this is so.",
                         DemonHandOffTitle);
        return PlayerSearch::Unreachable;
    }
    if (search.silentProcess) {
        hand_off_message("The demon (process " + std::to_string(search.silentProcess) +
                             ") does not answer: it may be stopped or hung.  No other demon is "
                             "started beside it.",
                         DemonHandOffTitle);
        return PlayerSearch::NotAnswering;
    }
    return PlayerSearch::Missing;
}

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
    RuntimeLock starting;
    std::string error;
    if (!starting.acquire(startLockName, startLockTimeoutMs, &error)) {
        hand_off_message("The demon could not be started: " + error, DemonStartTitle);
        return false;
    }
    // Another program may have started one while this one waited.
    switch (search_for_player()) {
    case PlayerSearch::Found:
        return true;
    case PlayerSearch::NotAnswering:
    case PlayerSearch::Unreachable:
        return false;
    case PlayerSearch::Missing:
        break;
    }
    if (!startAndWait(directory)) return false;
    // The player runs in that folder already; a file another program hands it meanwhile
    // comes with its whole path, so the order of the two does not matter.
    hand_off_directory(directory);
    return true;
}

bool hand_off_directory(const std::string& directory) {
    return handOff(absoluteDirectory(directory), HandOffSetDirectory) == HandOffResult::HandedOff;
}

std::string hand_off_path_problem(const std::string& folder, const std::string& name) {
    if (folder.size() > MaxHandOffFolderLength)
        return "the folder " + folder + " has " + std::to_string(folder.size()) +
               " characters; the demon takes files only from folders of at most " +
               std::to_string(MaxHandOffFolderLength);
    std::string path = joinPath(folder, name);
    if (path.size() > MaxPlayerFileNameLength)
        return path + " would have " + std::to_string(path.size()) +
               " characters; the demon takes paths of at most " + std::to_string(MaxPlayerFileNameLength);
    return "";
}

HandOffResult hand_off_file(const std::string& folder, const std::string& name) {
    if (!hand_off_path_problem(folder, name).empty()) return HandOffResult::Refused;
    return handOff(joinPath(folder, name), HandOffLoadSharedName);
}

HandOffLock::HandOffLock() {
    if (handOffDepth++ > 0) return;
    handOffHeld = handOffLock.acquire(handOffLockName, handOffLockTimeoutMs, &handOffError);
}

HandOffLock::~HandOffLock() {
    if (--handOffDepth == 0) handOffLock.release();
}

bool HandOffLock::held() const { return handOffHeld; }

const std::string& HandOffLock::error() const { return handOffError; }

void post_player_command(uint32_t command) { post_window_command(playerWindow, command); }
