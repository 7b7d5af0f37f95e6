// Helpers for the plug-in's tests: a player window inside the test process that records the
// commands it gets with the shared block's text, a folder holding the stand-in player program
// as "kelvran", and event-loop waits.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shared_block.h"
#include "platform/window_registry.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"

// Runs the Qt event loop for `ms` milliseconds.
void run_events(int ms);
// Runs the event loop until `done` holds or `ms` milliseconds pass; whether it held.
bool wait_until(const std::function<bool()>& done, int ms = 5000);

// A player window registered by this process: "412 /path" for 412 and 414 (with the block's
// text), plain ids for the others.
class RecordingPlayer {
public:
    explicit RecordingPlayer(const std::string& title = "Untitled - KELVRAN powered by veltrona");
    ~RecordingPlayer();
    std::vector<std::string> commands();
    // Waits until `count` commands have arrived.
    bool wait_for(size_t count, int ms = 3000);
    const WindowRegistration& registration() const { return registration_; }
    SharedBlock& block() { return block_; }

private:
    std::mutex lock_;
    std::vector<std::string> commands_;
    SharedBlock block_;
    WindowRegistration registration_;
};

// A folder whose "kelvran" is the stand-in player (tests/plugin/support/test_player.cpp),
// which logs what it gets to `log()`. The players it started are ended with the object.
class StandInPlayerFolder {
public:
    StandInPlayerFolder();
    ~StandInPlayerFolder();
    const std::string& path() const { return folder_.path(); }
    std::string log() const;
    // Lines of the log, waiting until there are at least `count` of them.
    std::vector<std::string> log_lines(size_t count = 0, int ms = 5000) const;
    // The stand-ins started from here that still run.
    std::vector<pid_t> running() const;

private:
    TempDir folder_;
    std::string logPath_;
};

// Stops process `pid` with SIGSTOP and waits until all its threads are stopped.
void stop_process(pid_t pid);

// The path of a program built beside the test programs.
std::string built_program(const std::string& name);

// Starts npkelvra-host on the script file `script`, its output thrown away; its process id.
pid_t start_quiet_host(const std::string& script);
