/*
 * Starts the program under test, and the desktop pieces it needs, for end-to-end tests, with
 * helpers to find programs, wait for a window and send keys through xdotool. KelvranProcess makes
 * a folder with runtime and config subfolders, points the XDG variables at them and runs the
 * program with its output in a log file; a second process can share the first one's folder.
 * WindowManager and SessionBus start their daemon when built and stop it when destroyed.
 * SessionBus also exports the bus address to this process's environment while it lives.
 */
#include "tests/player/support/desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSettings>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/run_program.h"

namespace {

// Asks politely with SIGTERM, polls for about two seconds (100 tries of 20 ms), then falls back to
// SIGKILL and a blocking wait so the child is always reaped.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int tries = 0; tries < 100; ++tries) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

std::string kelvran_program() {
    // The program is looked for next to the running test binary, found through the Linux
    // /proc/self/exe link.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kelvran").string();
}

pid_t spawn_program(const std::vector<std::string>& command, const std::string& directory,
                    const std::vector<std::string>& environment, const std::string& log) {
    pid_t pid = fork();
    // The parent gets the child's pid, or -1 if fork fails; everything below runs only in the
    // child.
    if (pid != 0) return pid;
    // An empty log name discards output; stdout and stderr share the one file, truncated at each
    // start.
    int out = open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Failing to open the log or enter the directory exits with 127, the same code as a failed
    // exec.
    if (out < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(out, 2);
    for (const std::string& entry : environment) {
        size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // execv does not search PATH, so the first word of the command must be a path, as
    // kelvran_program and find_program give.
    execv(argv[0], argv.data());
    _exit(127);
}

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The test is <= so that an empty last folder is still tried: "/usr/bin:" tries
    // "/usr/bin/name", then "/name". An empty result means no executable was found.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

std::vector<std::string> output_lines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A last line without a closing newline is not returned.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

std::string wait_for_window(const std::string& title, int seconds) {
    // --sync makes xdotool wait for a visible window with a matching name, and timeout caps that
    // wait; only the first window id is kept, empty if none appeared.
    ProgramRun run = run_program({"/usr/bin/timeout", std::to_string(seconds), find_program("xdotool"),
                                  "search", "--sync", "--onlyvisible", "--name", title},
                                 "/");
    return run.out.substr(0, run.out.find('\n'));
}

void type_keys(const std::string& window, const std::vector<std::string>& keys) {
    std::string xdotool = find_program("xdotool");
    run_program({xdotool, "windowfocus", window}, "/");
    // The pauses give the focus change and each key time to reach the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const std::string& key : keys) {
        run_program({xdotool, "key", key}, "/");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

KelvranProcess::KelvranProcess(const std::vector<std::string>& arguments, const std::string& configuration,
                               const std::vector<std::string>& environment)
    : folder_(&ownFolder_) {
    mkdir(ownFolder_.file("runtime").c_str(), 0700);
    if (!configuration.empty()) ownFolder_.write("config/kelvran/kelvran.cfg", configuration);
    start(arguments, environment, "log");
}

KelvranProcess::KelvranProcess(const KelvranProcess& first, const std::vector<std::string>& arguments)
    : folder_(first.folder_) {
    start(arguments, {}, "second-log");
}

void KelvranProcess::start(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::string& logName) {
    log_ = folder_->file(logName);
    std::vector<std::string> command{kelvran_program()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The caller's entries come later, so setenv lets them override these defaults.
    std::vector<std::string> settings = {"QT_QPA_PLATFORM=xcb", "SDL_AUDIODRIVER=dummy",
                                         "XDG_CONFIG_HOME=" + folder_->file("config"),
                                         "XDG_RUNTIME_DIR=" + folder_->file("runtime")};
    settings.insert(settings.end(), environment.begin(), environment.end());
    pid_ = spawn_program(command, folder_->path(), settings, log_);
}

KelvranProcess::~KelvranProcess() {
    // ended_ is set only by waitForEnd; a child it already reaped is not killed or waited for
    // again.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int KelvranProcess::waitForEnd(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int waitStatus = 0;
        if (waitpid(pid_, &waitStatus, WNOHANG) == pid_) {
            ended_ = true;
            // Returns the exit code, or 128 plus the signal number, as a shell does; -1 means the
            // deadline passed. The do-while checks at least once, even with a zero timeout.
            return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

// waitpid returns 0 only while the child exists and has not yet ended.
bool KelvranProcess::running() { return !ended_ && waitpid(pid_, nullptr, WNOHANG) == 0; }

std::string KelvranProcess::log() const { return read_file(log_); }

std::string KelvranProcess::setting(const std::string& key) const {
    // A missing key reads as an empty string.
    QSettings store(QString::fromStdString(folder_->file("config/Vorlagh/KELVRANDEMON.conf")),
                    QSettings::IniFormat);
    return store.value(QString::fromStdString(key)).toString().toStdString();
}

WindowManager::WindowManager() {
    std::string openbox = find_program("openbox");
    std::string xprop = find_program("xprop");
    // Without openbox, xprop or a display, no manager starts and no pid is kept.
    if (openbox.empty() || xprop.empty() || !std::getenv("DISPLAY")) return;
    // Its own settings folder: the default configuration, whatever the user has.
    pid_t pid = spawn_program({openbox}, "/", {"XDG_CONFIG_HOME=" + settings_.path()}, "");
    // The manager has taken the display once it names itself on the root window.
    for (int tries = 0; tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Polled for up to ten seconds.
        if (run_program({xprop, "-root", "_NET_SUPPORTING_WM_CHECK"}, "/").out.find("window id") !=
            std::string::npos) {
            pid_ = pid;
            return;
        }
    }
    stop(pid);
}

WindowManager::~WindowManager() { stop(pid_); }

SessionBus::SessionBus() {
    std::string daemon = find_program("dbus-daemon");
    if (daemon.empty()) return;
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        // The daemon prints its address to the pipe's write end, whose descriptor number it is
        // given; that end stays open across exec.
        std::string descriptor = "--print-address=" + std::to_string(ends[1]);
        execl(daemon.c_str(), daemon.c_str(), "--session", "--nofork", "--nopidfile",
              descriptor.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    std::string address;
    pollfd wait{ends[0], POLLIN, 0};
    char c;
    while (poll(&wait, 1, 10000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n') address += c;
    close(ends[0]);
    if (address.empty()) {
        stop(pid);
        return;
    }
    pid_ = pid;
    // Set in this process, so programs spawned afterwards inherit the bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

SessionBus::~SessionBus() {
    if (pid_ <= 0) return;
    stop(pid_);
    // The address goes with the daemon, so later spawns do not point at a dead bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
