#include "tests/player/support/player_test_support.h"

// Before any Qt header: the engine's patch banks have a member named like Qt's `slots` macro.
#include "engine/driver/engine_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/control/control_interface.h"
#include "player/command_dispatcher.h"
#include "player/play_control.h"
#include "player/player_engine.h"
#include "player/player_thread.h"
#include "player/shared_file_block.h"
#include "player/string_message.h"
#include "platform/thread_priority.h"
#include "tests/support/midi_file_builder.h"

namespace {

std::mutex recordedLock;
std::vector<RecordedMessage> recorded;

int32_t recordMessage(QWidget* owner, int32_t stringId, const char* text, int32_t style, bool beep) {
    std::lock_guard<std::mutex> guard(recordedLock);
    recorded.push_back({stringId, text, owner, style, beep});
    return MessageAnswerOk;
}

// The tests do not change how the machine schedules its threads.
int32_t ignorePriority(int32_t, int32_t, ThreadId) { return 0; }

std::mutex handledLock;
std::vector<int32_t> handled;

}  // namespace

struct Watchdog::State {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

Watchdog::Watchdog(int seconds, std::string what) : state_(new State) {
    state_->thread = std::thread([state = state_, seconds, what] {
        std::unique_lock<std::mutex> guard(state->lock);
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
        state_->finished = true;
    }
    state_->done.notify_all();
    state_->thread.join();
    delete state_;
}

bool wait_for(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

std::string song_bytes(double seconds) {
    MidiTrack track;
    track.tempo(0, 500000).programChange(0, 0, 0).noteOn(0, 0, 60, 100);
    track.noteOff(static_cast<uint32_t>(seconds * 960), 0, 60).endOfTrack();
    return MidiFileBuilder(0, 1, 480).track(track).bytes();
}

pid_t start_player_program(const TempDir& folder, const std::string& platform,
                           const std::vector<std::string>& arguments) {
    std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kelvran").string();
    std::string log = folder.file("log");
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || chdir(folder.path().c_str()) != 0) _exit(127);
        dup2(out, 1);
        dup2(out, 2);
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder.file("runtime").c_str(), 1);
        std::vector<char*> argv{program.data()};
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

namespace fake_engine {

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
    player_engine().playCount = argc - 10;
    inside = true;
    started.post();
    for (;;) {
        if (player_engine().pendingCommand.exchange(CommandNone) == CommandStop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopDelayMs.load()));
            break;
        }
        if (release.wait(2)) {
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
    ASSERT_TRUE(create_shared_file_block(&blockError)) << blockError;
    create_player(*dispatcher_);
}

void PlayerBench::TearDown() {
    // The player thread is left waiting, so that the process ends cleanly.
    Watchdog watchdog(30, "stopping the player at the end of the test");
    fake_engine::release.post();
    stop_playback();
    wait_for([] { return enginePlaying == 0; }, 10000);
}

void PlayerBench::send(int32_t id) { dispatcher_->send(id); }

bool PlayerBench::enabled(int32_t id) { return dispatcher_->actions().is_enabled(id); }

bool PlayerBench::checked(int32_t id) { return dispatcher_->actions().is_checked(id); }

std::string PlayerBench::playerItems() {
    std::string items;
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
    return recorded;
}

std::string PlayerBench::writeSong(const std::string& name, double seconds) {
    return folder_.write(name, song_bytes(seconds));
}
