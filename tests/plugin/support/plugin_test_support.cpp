#include "tests/plugin/support/plugin_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/hand_off_protocol.h"

// Each pass handles events for up to 10 ms and then sleeps 2 ms so the loop does not spin; the
// total can overrun `ms` by about one pass.
void run_events(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// `done` is checked before any events are handled, so a condition that already holds returns true
// at once. The timeout is looked at only after a failed check.
bool wait_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

RecordingPlayer::RecordingPlayer(const std::string& title) {
    std::string error;
    // If create fails, EXPECT_TRUE records the failure and construction goes on, so the
    // registration below still starts.
    EXPECT_TRUE(block_.create(shared_block_path(SharedFileNameBlockName), &error)) << error;
    bool started = registration_.start(
        title,
        [this](uint32_t, uint32_t first, uint32_t, std::shared_ptr<CommandReply> reply) {
            // For HandOffLoadSharedName and HandOffSetDirectory the block's current text is
            // appended after a space. If read_text fails, the line is just the id.
            uint32_t id = command_id(first);
            std::string line = std::to_string(id);
            std::string text;
            if ((id == HandOffLoadSharedName || id == HandOffSetDirectory) && block_.read_text(&text))
                line += " " + text;
            {
                // The callback may run on another thread than the test's, so commands_ is only
                // touched under lock_, and commands() returns a copy taken under the same lock.
                std::lock_guard<std::mutex> guard(lock_);
                commands_.push_back(line);
            }
            // Only commands that come with a reply object are answered.
            if (reply) reply->handled();
        },
        &error);
    EXPECT_TRUE(started) << error;
}

// The registration is stopped first, so no callback touches block_ or commands_ while the object
// is being taken apart.
RecordingPlayer::~RecordingPlayer() { registration_.stop(); }

std::vector<std::string> RecordingPlayer::commands() {
    std::lock_guard<std::mutex> guard(lock_);
    return commands_;
}

// `count` is a minimum, so further commands arriving before the check do not make the wait fail.
bool RecordingPlayer::wait_for(size_t count, int ms) {
    return wait_until([&] { return commands().size() >= count; }, ms);
}

void stop_process(pid_t pid) {
    kill(pid, SIGSTOP);
    // The signal reaches each thread on its own: the process counts as stopped once every
    // thread says so.
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // In each task's stat, the state letter sits two characters after the last ')', because the
    // name in parentheses may itself contain ')'. 'T' means stopped; an empty or malformed stat
    // counts as not stopped.
    auto allStopped = [&] {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::string status = read_file((task.path() / "stat").string());
            size_t end = status.rfind(')');
            if (end == std::string::npos || end + 2 >= status.size() || status[end + 2] != 'T') return false;
        }
        // When the task folder cannot be listed, for instance because the process is gone, the
        // loop body never runs and this yields false.
        return !error;
    };
    // Gives up after 500 tries of about 2 ms each and returns without reporting, so a caller
    // cannot tell a timeout from success.
    for (int i = 0; i < 500 && !allStopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::string built_program(const std::string& name) {
    // Uses this test program's own path from /proc/self/exe, so the result does not depend on the
    // current folder.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

pid_t start_quiet_host(const std::string& script) {
    std::string program = built_program("npkelvra-host");
    // The child sends stdout and stderr to /dev/null before exec. If exec fails it ends with 127
    // through _exit, which skips the exit handlers copied by fork. A failed fork returns -1 to the
    // caller unchanged.
    pid_t host = fork();
    if (host == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execl(program.c_str(), program.c_str(), "--script", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return host;
}

StandInPlayerFolder::StandInPlayerFolder() {
    // copy_file with default options throws when the target already exists.
    std::filesystem::copy_file(built_program("kelvran_test_player"), folder_.file("kelvran"));
    logPath_ = folder_.file("player.log");
    setenv("KELVRAN_TEST_PLAYER_LOG", logPath_.c_str(), 1);
}

std::vector<pid_t> StandInPlayerFolder::running() const {
    // The stand-ins started from here are not this process's children: they are found
    // through /proc by their program's path.
    std::string program = folder_.file("kelvran");
    std::vector<pid_t> found;
    // Entries of /proc that are not processes, or whose exe link cannot be read, fail read_symlink
    // and are skipped through `error`. atoi of the folder name gives the pid.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && exe == program) found.push_back(std::atoi(entry.path().filename().c_str()));
    }
    return found;
}

StandInPlayerFolder::~StandInPlayerFolder() {
    std::vector<pid_t> running = this->running();
    for (pid_t pid : running) kill(pid, SIGCONT);
    for (pid_t pid : running) kill(pid, SIGTERM);
    for (pid_t pid : running) {
        for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(pid, SIGKILL);
    }
    // Clears both variables so that later tests in this process do not inherit this folder's log
    // or a mode a test set.
    unsetenv("KELVRAN_TEST_PLAYER_LOG");
    unsetenv("KELVRAN_TEST_PLAYER_MODE");
}

std::string StandInPlayerFolder::log() const { return read_file(logPath_); }

// Each check rereads the whole log, so `lines` holds the latest content even when the wait times
// out. With `count` 0 the first check succeeds.
std::vector<std::string> StandInPlayerFolder::log_lines(size_t count, int ms) const {
    std::vector<std::string> lines;
    wait_until(
        [&] {
            lines.clear();
            std::istringstream text(log());
            for (std::string line; std::getline(text, line);) lines.push_back(line);
            return lines.size() >= count;
        },
        ms);
    return lines;
}
