// Helpers for the player's tests: a bench with the player started as the main window starts
// it, a stand-in engine whose calls can be steered, recorded message boxes, songs, and a
// watchdog that fails a test instead of letting it hang.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event_semaphore.h"
#include "tests/support/temp_dir.h"

class CommandDispatcher;
class QWidget;

// A message box shown through show_string_message, recorded instead of shown.
struct RecordedMessage {
    int32_t stringId;
    std::string text;
    QWidget* owner;
    int32_t style;
    bool beep;
};

// Ends the process with a failure message when it is still alive after `seconds`.
class Watchdog {
public:
    Watchdog(int seconds, std::string what);
    ~Watchdog();

private:
    struct State;
    State* state_;
};

// Runs the Qt event loop until `condition` holds or `timeoutMs` pass; returns the condition.
bool wait_for(const std::function<bool()>& condition, int timeoutMs = 5000);

// A format-0 song with one note held for `seconds` seconds at 120 beats a minute.
std::string song_bytes(double seconds);
// A song whose note sounds for `noteSeconds` and whose end comes at `endSeconds`.
std::string song_bytes(double noteSeconds, double endSeconds);

// Writes into `folder` a kelvran.cfg whose program 0 is a loud looped tone, so that a song
// is heard on the audio device (the default folder's empty kelvran.cfg renders silence).
void write_tone_configuration(const TempDir& folder);

// Starts the kelvran program built beside the tests, with `arguments`, in `folder` (its working
// folder): Qt platform `platform`, the dummy audio driver, settings in `folder`/config, the
// runtime folder `folder`/runtime (which must exist), output and errors into `folder`/log.
// Returns its process id.
pid_t start_player_program(const TempDir& folder, const std::string& platform,
                           const std::vector<std::string>& arguments);

// A stand-in for the engine's entry: records each call's arguments, sets the play count as the
// engine does, and returns when it reads a stop command or is released.
namespace fake_engine {
void install();
int32_t calls();
std::vector<std::string> arguments(int32_t call);  // arguments of call 0, 1, ...
extern EventSemaphore& started;  // posted when a call has begun (reset it before the next)
extern EventSemaphore& release;  // the current call returns as a song that ended by itself
extern std::atomic<bool> inside;  // true from the start of a call until just before it returns
// Time a call takes after it has read a stop command.
extern std::atomic<int32_t> stopDelayMs;
}  // namespace fake_engine

// The player as the main window starts it, in a working folder of its own that holds an empty
// kelvran.cfg. Commands go through dispatcher(); message boxes are recorded.
class PlayerBench : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CommandDispatcher& dispatcher() { return *dispatcher_; }
    void send(int32_t id);
    bool enabled(int32_t id);
    bool checked(int32_t id);
    // Items 400..407 as "+" (enabled) or "-" (disabled), e.g. "-+++++++".
    std::string playerItems();
    // How many times a command was handled.
    int handledCount(int32_t id);
    std::vector<RecordedMessage> messages();
    // Writes a song into the working folder; returns its full path.
    std::string writeSong(const std::string& name, double seconds);

    TempDir folder_;

private:
    CommandDispatcher* dispatcher_ = nullptr;
};
