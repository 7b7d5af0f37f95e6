// What the tests of the kelvran program on a (virtual) desktop need: programs found along
// PATH, a running kelvran with folders of its own, a window manager on the display and a
// session bus of the test's own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// The kelvran program built beside the test program.
std::string kelvran_program();
// Runs `command` (a full path and its arguments) in `directory` with `environment` added
// ("NAME=value" entries), its output and errors into `log` (or nowhere when ""); its process id.
pid_t spawn_program(const std::vector<std::string>& command, const std::string& directory,
                    const std::vector<std::string>& environment, const std::string& log);
// The full path of a program found along PATH, or "".
std::string find_program(const std::string& name);
// The lines of a program's output.
std::vector<std::string> output_lines(const std::string& out);
// Waits up to `seconds` for a shown window whose title matches the regular expression
// `title`; its id, or "".
std::string wait_for_window(const std::string& title, int seconds);
// Sends keys (xdotool's names) to the focused window, after focusing `window`.
void type_keys(const std::string& window, const std::vector<std::string>& keys);

// A running kelvran (beside this test program) with the user's kelvran.cfg (in its own
// XDG_CONFIG_HOME),
// settings and runtime folders of its own, and a log; on the xcb platform with the dummy
// audio device unless `environment` says otherwise ("NAME=value" entries).
class KelvranProcess {
public:
    explicit KelvranProcess(const std::vector<std::string>& arguments,
                            const std::string& configuration = "",
                            const std::vector<std::string>& environment = {});
    // A second start by the same user: the folders of `first`, a log of its own.
    KelvranProcess(const KelvranProcess& first, const std::vector<std::string>& arguments);
    ~KelvranProcess();

    // Waits up to `timeoutMs` for the process to end; its exit status, or 128 + the signal
    // that ended it, or -1 while it still runs.
    int waitForEnd(int timeoutMs);
    bool running();
    pid_t pid() const { return pid_; }

    std::string log() const;
    // A value the program stored ("Settings/voices", "Window/button bar place"), or "".
    std::string setting(const std::string& key) const;
    const TempDir& folder() const { return *folder_; }

private:
    void start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               const std::string& logName);

    TempDir ownFolder_;
    const TempDir* folder_;
    std::string log_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

// openbox on the display of DISPLAY, with its default configuration; gone with the object.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    bool running() const { return pid_ > 0; }

private:
    TempDir settings_;
    pid_t pid_ = -1;
};

// A session bus of the test's own: DBUS_SESSION_BUS_ADDRESS names it while the object lives.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};
