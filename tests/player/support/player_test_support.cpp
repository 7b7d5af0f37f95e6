#include "tests/player/support/player_test_support.h"

// Before any Qt header: the engine's patch banks have a member named like Qt's `slots` macro.
#include "engine/driver/engine_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <thread>

#include "engine/control/control_interface.h"
#include "player/command_dispatcher.h"
#include "player/play_control.h"
#include "player/player_engine.h"
#include "player/player_thread.h"
#include "player/shared_file_block.h"
#include "player/string_message.h"
#include "platform/thread_priority.h"
#include "tests/player/support/desktop_session.h"
#include "tests/support/gf1_patch_writer.h"
#include "tests/support/midi_file_builder.h"

namespace {

std::mutex recordedLock;
std::vector<RecordedMessage> recorded;

// Records the call under the lock and answers OK at once, so the code that asked never waits for a
// user.
int32_t recordMessage(QWidget* owner, int32_t stringId, const char* text, int32_t style, bool beep) {
    std::lock_guard<std::mutex> guard(recordedLock);
    recorded.push_back({stringId, text, owner, style, beep});
    return MessageAnswerOk;
}

// The tests do not change how the machine schedules its threads.
int32_t ignorePriority(int32_t, int32_t, ThreadId) { return 0; }

// Filled by the dispatcher's observer on whichever thread handles a command, hence the mutex.
std::mutex handledLock;
std::vector<int32_t> handled;

}  // namespace

// Lives on the heap because the thread's lambda holds a copy of the pointer, and the state must
// stay valid until the destructor has joined the thread.
struct Watchdog::State {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

Watchdog::Watchdog(int seconds, std::string what) : state_(new State) {
    state_->thread = std::thread([state = state_, seconds, what] {
        std::unique_lock<std::mutex> guard(state->lock);
        // Waits until finished is set or the seconds pass. On a timeout, _exit skips destructors
        // and exit handlers, so a deadlocked test ends the whole program with status 1 instead of
        // hanging on a lock.
        if (!state->done.wait_for(guard, std::chrono::seconds(seconds), [&] { return state->finished; })) {
            std::fprintf(stderr, "FAILED: %s did not finish within %d seconds (deadlock?)\n",
                         what.c_str(), seconds);
            std::fflush(stderr);
            _exit(1);
        }
    });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        // Setting the flag under the lock before notifying means a thread that has not yet begun
        // waiting still sees it through the predicate. The join has to come before the delete
        // because the thread reads the state.
        state_->finished = true;
    }
    state_->done.notify_all();
    state_->thread.join();
    delete state_;
}

bool wait_for(const std::function<bool()>& condition, int timeoutMs) {
    // qWaitFor keeps processing Qt events while it polls, so signals queued by the player's
    // threads reach the main thread during the wait.
    return QTest::qWaitFor(condition, timeoutMs);
}

std::string song_bytes(double seconds) { return song_bytes(seconds, seconds); }

std::string song_bytes(double noteSeconds, double endSeconds) {
    MidiTrack track;
    track.tempo(0, 500000).programChange(0, 0, 0).noteOn(0, 0, 60, 127);
    // A tempo of 500000 microseconds a quarter at 480 ticks a quarter gives 960 ticks a second, so
    // 1.5 seconds is 1440 ticks. The delta times are relative: with an end at 3 seconds, the
    // controller comes 2880 − 1440 = 1440 ticks after the note off.
    auto noteTicks = static_cast<uint32_t>(noteSeconds * 960);
    track.noteOff(noteTicks, 0, 60);
    // A song ends with its last event: a controller keeps it going after the note.
    if (endSeconds > noteSeconds)
        track.controller(static_cast<uint32_t>(endSeconds * 960) - noteTicks, 0, 7, 100);
    track.endOfTrack();
    return MidiFileBuilder(0, 1, 480).track(track).bytes();
}

void write_tone_configuration(const TempDir& folder) {
    // A square wave of 100 values a cycle, looped while the note is held.
    Gf1Sample tone;
    for (int32_t i = 0; i < 4000; ++i) tone.values.push_back(i % 100 < 50 ? 20000 : -20000);
    tone.modes = 0x01 | 0x04 | 0x20 | 0x40;  // 16-bit, looped, sustained, with an envelope
    // The loop points count bytes of 16-bit values. 2000 to 6000 bytes covers values 1000 to 3000,
    // which is twenty whole 100-value cycles, so the loop joins at a cycle start.
    tone.loopStart = 2 * 1000;
    tone.loopEnd = 2 * 3000;
    Gf1Patch patch;
    patch.samples.push_back(tone);
    writeGf1Patch(folder.file("tone.pat"), patch);
    folder.write("kelvran.cfg", "dir " + folder.path() + "\nbank 0\n0 tone\n");
}

pid_t start_player_program(const TempDir& folder, const std::string& platform,
                           const std::vector<std::string>& arguments) {
    std::vector<std::string> command{kelvran_program()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The settings folder, runtime folder and log all lie inside `folder`, so programs started in
    // different folders never read each other's stored values.
    return spawn_program(command, folder.path(),
                         {"QT_QPA_PLATFORM=" + platform, "SDL_AUDIODRIVER=dummy",
                          "XDG_CONFIG_HOME=" + folder.file("config"),
                          "XDG_RUNTIME_DIR=" + folder.file("runtime")},
                         folder.file("log"));
}

namespace fake_engine {

// Allocated and never freed, so neither semaphore is destroyed at exit while another thread may
// still wait on it or post it.
EventSemaphore& started = *new EventSemaphore;
EventSemaphore& release = *new EventSemaphore;
std::atomic<bool> inside{false};
std::atomic<int32_t> stopDelayMs{0};

namespace {

std::mutex callsLock;
std::vector<std::vector<std::string>> recordedCalls;

int32_t run(int32_t argc, char** argv) {
    {
        std::lock_guard<std::mutex> guard(callsLock);
        recordedCalls.emplace_back(argv, argv + argc);
    }
    // For example, a call with 12 arguments reports a play count of 2.
    player_engine().playCount = argc - 10;
    inside = true;
    started.post();
    for (;;) {
        // The exchange consumes whatever command is pending. Any command other than stop is
        // dropped, and the loop keeps going.
        if (player_engine().pendingCommand.exchange(CommandNone) == CommandStop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopDelayMs.load()));
            break;
        }
        if (release.wait(2)) {
            // The semaphore stays posted until it is reset. Without the reset, the next call would
            // return at its first wait.
            release.reset();
            break;
        }
    }
    inside = false;
    return 0;
}

}  // namespace

void install() { set_engine_entry(run); }

int32_t calls() {
    std::lock_guard<std::mutex> guard(callsLock);
    return static_cast<int32_t>(recordedCalls.size());
}

std::vector<std::string> arguments(int32_t call) {
    std::lock_guard<std::mutex> guard(callsLock);
    // A call number at or past the number recorded gives an empty list instead of an error.
    return call < static_cast<int32_t>(recordedCalls.size()) ? recordedCalls[call]
                                                             : std::vector<std::string>{};
}

}  // namespace fake_engine

void PlayerBench::SetUp() {
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    // The configuration of the player's engine: no instruments.
    player_engine().run.configurationPlaces = {
        {folder_.write("kelvran.cfg", ""), "the test's", true}};
    set_thread_priority_hook(ignorePriority);
    set_string_message_hook(recordMessage);
    // Kept for the whole process: the notifier thread sends through it.
    dispatcher_ = new CommandDispatcher;
    dispatcher_->set_handled_observer([](int32_t id) {
        std::lock_guard<std::mutex> guard(handledLock);
        handled.push_back(id);
    });
    std::string blockError;
    // The player is created only after the block exists. A failure ends SetUp with the error text.
    ASSERT_TRUE(create_shared_file_block(&blockError)) << blockError;
    create_player(*dispatcher_);
}

void PlayerBench::TearDown() {
    // The player thread is left waiting, so that the process ends cleanly.
    Watchdog watchdog(30, "stopping the player at the end of the test");
    // Posting release first makes a fake-engine call in progress return as if its song had ended.
    // The wait for enginePlaying is capped at 10 s and its result is ignored, and the 30 s
    // watchdog ends the process if stopping itself hangs.
    fake_engine::release.post();
    stop_playback();
    wait_for([] { return enginePlaying == 0; }, 10000);
}

void PlayerBench::send(int32_t id) { dispatcher_->send(id); }

bool PlayerBench::enabled(int32_t id) { return dispatcher_->actions().is_enabled(id); }

bool PlayerBench::checked(int32_t id) { return dispatcher_->actions().is_checked(id); }

std::string PlayerBench::playerItems() {
    std::string items;
    // Gives one character per id from CmdPlay through CmdSkipBackward, so the string's length
    // follows those two constants.
    for (int32_t id = CmdPlay; id <= CmdSkipBackward; ++id) items += enabled(id) ? '+' : '-';
    return items;
}

int PlayerBench::handledCount(int32_t id) {
    std::lock_guard<std::mutex> guard(handledLock);
    int count = 0;
    for (int32_t each : handled) count += each == id;
    return count;
}

std::vector<RecordedMessage> PlayerBench::messages() {
    std::lock_guard<std::mutex> guard(recordedLock);
    // Returns a copy, so the caller reads it without holding the lock while the player keeps
    // recording.
    return recorded;
}

std::string PlayerBench::writeSong(const std::string& name, double seconds) {
    return folder_.write(name, song_bytes(seconds));
}
