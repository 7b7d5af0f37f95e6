#include "player/engine_link.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

#include "engine/control/control_interface.h"
#include "engine/driver/engine_run.h"
#include "engine/playback/play_list.h"
#include "platform/audio_device.h"
#include "player/player_engine.h"
#include "player/song_list.h"

namespace {

// Written into the pending-command word for a new position: the engine's own interfaces read
// it as no command, this link as "look at seekTarget". A writer waiting for room in the sound
// card's ring sees a command and lets the song loop come to it at once.
constexpr int32_t SeekCommand = 100;

SongList* linkedList = nullptr;
std::function<void(EngineEvent)> postEvent;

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
RunReport runReport;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

void post(EngineEvent event) {
    if (postEvent) postEvent(std::move(event));
}

DartMode& soundCard() { return player_engine().dartMode; }

// Drops the sound card's queued sound, so that a new position is heard at once.
void dropQueuedSound() {
    if (!outputIsDevice) return;
    if (uint16_t device = soundCard().deviceId.load()) audio_device_flush(device);
}

int64_t queuedFrames() {
    return outputIsDevice ? int64_t(soundCard().buffersQueued.load()) * dartBlockFrames : 0;
}

// The interface the engine reports to while the window is its user.
class WindowInterface : public InterfaceMode {
public:
    WindowInterface() : InterfaceMode("window interface", 'w') {}

    int32_t open(int32_t inputIsStdin, int32_t outputIsStdout) override {
        // The engine's early messages were boxes until the first opening, and stay so.
        player_engine().run.dumbInterface.opened = 1;
        outputIsDevice = player_engine().run.currentOutputMode == &soundCard();
        std::lock_guard<std::mutex> guard(reportLock);
        runReport.opened = true;
        return InterfaceMode::open(inputIsStdin, outputIsStdout);
    }

    int32_t readCommand(int32_t rate, int32_t* value) override {
        int32_t command = InterfaceMode::readCommand(rate, value);  // a SeekCommand reads as none
        if (command == CommandSkipForward || command == CommandSkipBackward) dropQueuedSound();
        if (command != CommandNone) return command;
        int64_t target = seekTarget.exchange(-1);
        if (target < 0 || !songPosition) return CommandNone;
        dropQueuedSound();
        renderedFrames = target;  // heard from here on
        int64_t position = *songPosition;
        *value = int32_t(std::min<int64_t>(std::abs(target - position), std::numeric_limits<int32_t>::max()));
        return target >= position ? CommandSkipForward : CommandSkipBackward;
    }

    void report(int32_t messageClass, int32_t level, const char* format, va_list arguments) override {
        if (messageClass != EngineReport || level > 0) return;  // the window reads texts itself
        DumbInterface& dumb = player_engine().run.dumbInterface;
        if (!dumb.opened) {
            // Before the engine's first opening its errors are boxes the engine waits for.
            dumb.report(messageClass, level, format, arguments);
            return;
        }
        char text[1024];
        std::vsnprintf(text, sizeof text, format, arguments);
        {
            std::lock_guard<std::mutex> guard(reportLock);
            (runReport.listStarted ? runReport.songMessages : runReport.reasons).push_back(text);
        }
        post({EngineEvent::Notice, playingEntry.load(), "", text});
    }

    void reportComplaint(const char* format, va_list arguments) override {
        char text[2048];
        std::vsnprintf(text, sizeof text, format, arguments);
        std::fputs(text, stderr);
        std::string line = text;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        std::lock_guard<std::mutex> guard(reportLock);
        runReport.reasons.push_back(line);
    }

    void showTotalTime(int32_t samples) override {
        songRate = outputRate;
        totalFrames = samples;
    }

    void showCurrentTime(int32_t sample) override { renderedFrames = sample; }
};

WindowInterface& windowInterface() {
    static WindowInterface& ui = *new WindowInterface;  // the player thread may use it at the end
    return ui;
}

void beginSong(const SongList::Entry& entry) {
    renderedFrames = 0;
    totalFrames = 0;
    seekTarget = -1;  // a position asked for in the song before means nothing here
    playingEntry = entry.id;
    {
        std::lock_guard<std::mutex> guard(reportLock);
        runReport.songMessages.clear();
    }
    post({EngineEvent::SongStarted, entry.id, entry.path, ""});
}

void endSong(const SongList::Entry& entry, int32_t result) {
    playingEntry = 0;
    std::lock_guard<std::mutex> guard(reportLock);
    if (result != ResultFailed) {
        ++runReport.played;
        return;
    }
    ++runReport.failed;
    std::string reason = runReport.songMessages.empty() ? entry.path + ": it could not be played."
                                                     : joined(runReport.songMessages);
    runReport.reasons.push_back(reason);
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
        player_engine().pendingCommand.compare_exchange_strong(next, CommandNone);
    }
    return entry;
}

// The window's list, played entry by entry as it stands between two songs.
void playSongList(PlayList& engineList, char**) {
    {
        std::lock_guard<std::mutex> guard(reportLock);
        runReport.listStarted = true;
    }
    SongList& list = *linkedList;
    SongList::Entry entry;
    engineList.unplayedFiles = 0;
    while (list.take_current(&entry)) {
        beginSong(entry);
        int32_t result = playFile(engineList, entry.path.c_str());
        endSong(entry, result);
        if (result == ResultFailed) ++engineList.unplayedFiles;
        if (uint64_t jump = takeJump()) {
            int index = list.index_of(jump);
            if (index >= 0) {
                list.set_current(index);
                continue;
            }
        }
        if (result == CommandStop || !list.step(result == CommandPreviousFile)) break;
    }
    engineList.output.close();
    engineList.ui.close();
}

}  // namespace

void connect_engine_link(SongList& list, std::function<void(EngineEvent)> poster) {
    linkedList = &list;
    postEvent = std::move(poster);
    EngineRun& run = player_engine().run;
    run.useInterface(windowInterface());
    run.playList = playSongList;
}

SongList& player_song_list() {
    static SongList& list = *new SongList;  // the player thread may use it while the process ends
    return list;
}

void begin_engine_run() {
    seekTarget = -1;
    int32_t seek = SeekCommand;
    player_engine().pendingCommand.compare_exchange_strong(seek, CommandNone);
    std::lock_guard<std::mutex> guard(reportLock);
    runReport = RunReport();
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
    player_engine().pendingCommand.compare_exchange_strong(none, SeekCommand);
}

void skip_seconds(int seconds) {
    int64_t base = seekTarget.load();
    if (base < 0) base = song_clock().heardFrames;
    seek_to_frame(base + int64_t(seconds) * songRate.load());
}

void jump_to_entry(uint64_t entryId) {
    std::lock_guard<std::mutex> guard(jumpLock);
    jumpEntry = entryId;
    player_engine().pendingCommand = CommandNext;
}

void set_playback_volume(int percent) { audio_device_set_volume(percent); }

int playback_volume() { return audio_device_volume(); }

std::string finished_run_problem() {
    std::lock_guard<std::mutex> guard(reportLock);
    std::string reasons = joined(runReport.reasons);
    if (!runReport.opened)
        return "Nothing was played: the engine did not accept the settings or could not read its "
               "configuration (kelvran.cfg)." + (reasons.empty() ? "" : "\n\n" + reasons);
    if (!runReport.listStarted) {
        std::string text = "Nothing was played: the output could not be opened.";
        if (outputIsDevice) {
            std::string device = audio_system_error();
            text += "\n\nThe sound card: " + (device.empty() ? std::string("no device could be opened.") : device);
        }
        return text + (reasons.empty() ? "" : "\n\n" + reasons);
    }
    if (runReport.played == 0 && runReport.failed > 0) return "Nothing was played.\n\n" + reasons;
    return "";
}
