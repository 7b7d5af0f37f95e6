#include "player/engine_link.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <mutex>
#include <vector>

#include "engine/config/config_reader.h"
#include "engine/control/control_interface.h"
#include "engine/playback/song_player.h"
#include "output/dart_mode.h"
#include "output/output_mode.h"
#include "platform/audio_device.h"
#include "player/play_list.h"

extern InterfaceMode windowInterface;

namespace {

// Written into the pending-command word for a new position: the engine's own interfaces read
// it as no command, this link as "look at seekTarget". A writer waiting for room in the sound
// card's ring sees a command and lets the song loop come to it at once.
constexpr int32_t SeekCommand = 100;

PlayList* linkedList = nullptr;
std::function<void(const EngineEvent&)> eventListener;
QObject* mainThreadContext = nullptr;

// The song that plays, as the player thread leaves it for the window.
std::atomic<int64_t> renderedFrames{0};
std::atomic<int64_t> totalFrames{0};
std::atomic<int32_t> songRate{44100};
std::atomic<uint64_t> playingEntry{0};
std::atomic<bool> outputIsDevice{false};
std::atomic<int64_t> seekTarget{-1};

// A jump and the Next that leaves the song for it are written and taken together.
std::mutex jumpLock;
uint64_t jumpEntry = 0;

// What one run of the engine did, for the box that says why nothing was played.
struct RunReport {
    bool opened = false;       // the engine got as far as opening its output
    bool listStarted = false;  // ... and as far as playing the list
    int played = 0;
    int failed = 0;
    std::vector<std::string> reasons;
    std::vector<std::string> songMessages;  // errors said while the current song loads
};
std::mutex reportLock;
RunReport report;

void post(EngineEvent event) {
    if (!mainThreadContext) return;
    QMetaObject::invokeMethod(
        mainThreadContext, [event = std::move(event)] { if (eventListener) eventListener(event); },
        Qt::QueuedConnection);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Drops the sound card's queued sound, so that a new position is heard at once.
void dropQueuedSound() {
    if (!outputIsDevice) return;
    if (uint16_t device = dartDeviceId.load()) audio_device_flush(device);
}

int64_t queuedFrames() {
    return outputIsDevice ? int64_t(buffersQueued.load()) * dartBlockFrames : 0;
}

// --- The interface's operations, called by the engine on the player thread ---------------

int32_t linkOpen(int32_t inputIsStdin, int32_t outputIsStdout) {
    // The engine's early messages keep their boxes until the first opening, as ever.
    dumbInterface.open(inputIsStdin, outputIsStdout);
    windowInterface.opened = 1;
    outputIsDevice = currentOutputMode == &dartMode;
    std::lock_guard<std::mutex> guard(reportLock);
    report.opened = true;
    return 0;
}

void beginSong(const PlayList::Entry& entry) {
    renderedFrames = 0;
    totalFrames = 0;
    seekTarget = -1;  // a position asked for in the song before means nothing here
    playingEntry = entry.id;
    {
        std::lock_guard<std::mutex> guard(reportLock);
        report.songMessages.clear();
    }
    post({EngineEvent::SongStarted, entry.id, entry.path, ""});
}

void endSong(const PlayList::Entry& entry, int32_t result) {
    playingEntry = 0;
    std::lock_guard<std::mutex> guard(reportLock);
    if (result != ResultFailed) {
        ++report.played;
        return;
    }
    ++report.failed;
    std::string reason = report.songMessages.empty() ? entry.path + ": it could not be played."
                                                     : joined(report.songMessages);
    report.reasons.push_back(reason);
    post({EngineEvent::SongFailed, entry.id, entry.path, reason});
}

// A jump asked for since the song began: its entry, and the Next that was written for it
// taken back if the song has not read it yet.
uint64_t takeJump() {
    std::lock_guard<std::mutex> guard(jumpLock);
    uint64_t entry = jumpEntry;
    jumpEntry = 0;
    if (entry != 0) {
        int32_t next = CommandNext;
        pendingCommand.compare_exchange_strong(next, CommandNone);
    }
    return entry;
}

void linkPlayFileList(int32_t, char**) {
    {
        std::lock_guard<std::mutex> guard(reportLock);
        report.listStarted = true;
    }
    PlayList& list = *linkedList;
    PlayList::Entry entry;
    while (list.current_entry(&entry)) {
        beginSong(entry);
        int32_t result = playFile(entry.path.c_str());
        endSong(entry, result);
        if (uint64_t jump = takeJump()) {
            int index = list.index_of(jump);
            if (index >= 0) {
                list.set_current(index);
                continue;
            }
        }
        if (result == CommandStop || !list.step(result == CommandPreviousFile)) break;
    }
    currentOutputMode->close();
    currentInterface->close();
}

void linkClose() {}

int32_t linkReadCommand(int32_t* value) {
    int32_t command = readPendingCommand(value);  // takes a SeekCommand as none
    if (command == CommandSkipForward || command == CommandSkipBackward) dropQueuedSound();
    if (command != CommandNone) return command;
    int64_t target = seekTarget.exchange(-1);
    if (target < 0) return CommandNone;
    dropQueuedSound();
    renderedFrames = target;  // heard from here on
    int64_t position = songState.songPosition;
    int64_t distance = std::min<int64_t>(std::abs(target - position), std::numeric_limits<int32_t>::max());
    *value = int32_t(distance);
    return target >= position ? CommandSkipForward : CommandSkipBackward;
}

int32_t linkMessage(int32_t messageClass, int32_t level, const char* format, ...) {
    if (messageClass != EngineReport || level > 0) return 0;  // the window reads texts itself
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (!dumbInterface.opened) {
        // Before the engine's first opening its errors are boxes the engine waits for.
        dumbInterface.message(messageClass, level, "%s", text);
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(reportLock);
        (report.listStarted ? report.songMessages : report.reasons).push_back(text);
    }
    post({EngineEvent::Notice, playingEntry.load(), "", text});
    return 0;
}

void linkTotalTime(int32_t samples) {
    songRate = currentOutputMode->rate;
    totalFrames = samples;
}

void linkCurrentTime(int32_t sample) { renderedFrames = sample; }

void configurationComplaint(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::lock_guard<std::mutex> guard(reportLock);
    report.reasons.push_back(text);
}

}  // namespace

// Not in the engine's list of interfaces: option -i never chooses it; the window puts it in
// place itself.
InterfaceMode windowInterface = {
    "window interface", 'w', 1, 0, 0,
    linkOpen,
    linkPlayFileList,
    linkClose,
    linkReadCommand,
    linkMessage,
    ignoreNoArguments,  // refresh
    ignoreNoArguments,  // reset
    ignorePath,         // showFileName: the list says which entry plays
    linkTotalTime,
    linkCurrentTime,
    ignoreValue,        // showNote
    ignoreValue,        // showMasterVolume
    ignoreChannelValue, // showProgram
    ignoreChannelValue, // showVolume
    ignoreChannelValue, // showExpression
    ignoreChannelValue, // showPanning
    ignoreChannelValue, // showSustain
    ignoreChannelValue, // showPitchBend
};

void connect_engine_link(PlayList& list, std::function<void(const EngineEvent&)> listener) {
    linkedList = &list;
    eventListener = std::move(listener);
    if (!mainThreadContext) mainThreadContext = new QObject;
    currentInterface = &windowInterface;
    set_configuration_error_sink(configurationComplaint);
}

PlayList& player_play_list() {
    static PlayList& list = *new PlayList;  // the player thread may use it while the process ends
    return list;
}

void begin_engine_run() {
    seekTarget = -1;
    int32_t seek = SeekCommand;
    pendingCommand.compare_exchange_strong(seek, CommandNone);
    std::lock_guard<std::mutex> guard(reportLock);
    report = RunReport();
}

SongClock song_clock() {
    SongClock clock;
    clock.entryId = playingEntry.load();
    clock.rate = songRate.load();
    clock.totalFrames = totalFrames.load();
    clock.heardFrames = std::max<int64_t>(0, renderedFrames.load() - queuedFrames());
    if (clock.totalFrames > 0) clock.heardFrames = std::min(clock.heardFrames, clock.totalFrames);
    return clock;
}

void seek_to_frame(int64_t frame) {
    int64_t total = totalFrames.load();
    frame = std::max<int64_t>(frame, 0);
    if (total > 0) frame = std::min(frame, total);
    seekTarget = frame;
    int32_t none = CommandNone;
    pendingCommand.compare_exchange_strong(none, SeekCommand);
}

void skip_seconds(int seconds) {
    int64_t base = seekTarget.load();
    if (base < 0) base = song_clock().heardFrames;
    seek_to_frame(base + int64_t(seconds) * songRate.load());
}

void jump_to_entry(uint64_t entryId) {
    std::lock_guard<std::mutex> guard(jumpLock);
    jumpEntry = entryId;
    pendingCommand = CommandNext;
}

void set_playback_volume(int percent) { audio_device_set_volume(percent); }

int playback_volume() { return audio_device_volume(); }

std::string finished_run_problem() {
    std::lock_guard<std::mutex> guard(reportLock);
    std::string reasons = joined(report.reasons);
    if (!report.opened)
        return "Nothing was played: the engine did not accept the settings or could not read its "
               "configuration (kelvran.cfg)." + (reasons.empty() ? "" : "\n\n" + reasons);
    if (!report.listStarted) {
        std::string text = "Nothing was played: the output could not be opened.";
        if (outputIsDevice) {
            std::string device = audio_system_error();
            text += "\n\nThe sound card: " + (device.empty() ? std::string("no device could be opened.") : device);
        }
        return text + (reasons.empty() ? "" : "\n\n" + reasons);
    }
    if (report.played == 0 && report.failed > 0) return "Nothing was played.\n\n" + reasons;
    return "";
}
