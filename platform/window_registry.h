// The user's list of open player windows, kept as one local socket per window in the runtime
// folder (runtime_folder.h). A window registers itself with its exact title; another program
// finds it by that title and delivers commands to it (command_channel.h).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/command_channel.h"

// The answer to a sent command. Calling handled() tells the sender that the command has run;
// dropping the last reference without it tells the sender that the command was lost.
class CommandReply {
public:
    explicit CommandReply(int descriptor) : descriptor_(descriptor) {}
    ~CommandReply();
    CommandReply(const CommandReply&) = delete;
    CommandReply& operator=(const CommandReply&) = delete;
    void handled();

private:
    int descriptor_;
};

// Called on the registration's own thread for each command of a process of this user.
// `reply` is set for a sent command and null for a posted one. The handler must not block:
// it passes the command on to the window's thread.
using WindowCommandHandler = std::function<void(uint32_t message, uint32_t firstParameter,
                                                uint32_t secondParameter,
                                                std::shared_ptr<CommandReply> reply)>;

class WindowRegistration {
public:
    WindowRegistration() = default;
    ~WindowRegistration();
    WindowRegistration(const WindowRegistration&) = delete;
    WindowRegistration& operator=(const WindowRegistration&) = delete;

    // Makes the window's entry and starts answering on a thread of its own. False with a
    // sentence in `error` when the runtime folder or the socket cannot be had.
    bool start(const std::string& title, WindowCommandHandler handler, std::string* error);
    // Stops answering and removes the entry.
    void stop();
    bool running() const { return listener_ >= 0; }
    const std::string& path() const { return path_; }

private:
    void serve();
    void answer(int connection);

    std::string title_;
    WindowCommandHandler handler_;
    std::string path_;
    ino_t inode_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// What a look through the registered windows found.
struct WindowSearch {
    WindowAddress window;      // the first window with the title; empty when none answered with it
    pid_t silentProcess = 0;   // a window whose process runs but that did not tell its title
    std::string folderError;   // why the runtime folder cannot be used ("" when it can)
};

// Looks through the registered windows, in the order of their entries' names, for the first
// whose title equals `title` exactly. Entries whose process has ended are removed on the way;
// a window that takes no connection or does not tell its title in time is noted, not taken
// for a missing one.
WindowSearch search_windows(const std::string& title);
// The window alone; empty when there is none (or the runtime folder is not usable).
WindowAddress find_window_by_title(const std::string& title);
