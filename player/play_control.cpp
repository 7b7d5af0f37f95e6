#include "player/play_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/control/control_interface.h"
#include "player/argument_vector.h"
#include "player/command_dispatcher.h"
#include "player/engine_message_box.h"
#include "player/notifier_thread.h"
#include "player/player_engine.h"
#include "player/player_settings.h"
#include "player/player_thread.h"
#include "player/properties_dialog.h"
#include "player/shared_file_block.h"
#include "player/string_message.h"
#include "player/string_table.h"
#include "platform/audio_device.h"

char currentFileName[CurrentFileNameSize] = "";

namespace {

CommandDispatcher* dispatcher = nullptr;
QWidget* clientWindow = nullptr;
QWidget* frameWindow = nullptr;

// While the main thread waits for the player thread it looks at the engine's message boxes
// (an engine waiting for a box would otherwise never reach the stop) and lets the windows
// repaint this often.
constexpr int32_t stopPollMs = 20;

// Files handed over while the running list was ending, too late for it: they start the next
// list, as soon as the engine has returned. Main thread only; emptied by Stop.
std::vector<std::string> filesForNextList;
constexpr size_t FilesInAList = ArgumentCount - FreshListArguments + 1;

// The full list is told once per list: a flood of hand-offs would otherwise mean one box for
// each file refused.
bool fullListReported = false;

// Commands that only make sense while a list plays, in the order they are switched.
constexpr int32_t playingItems[] = {CmdStop, CmdPause, CmdPrevious, CmdNext,
                                    CmdSkipForward, CmdSkipBackward, CmdRestart};

void setEnabled(int32_t id, bool enabled) {
    if (dispatcher) dispatcher->actions().set_enabled(id, enabled);
}

void showStoppedItems() {
    setEnabled(CmdPlay, true);
    for (int32_t id : playingItems) setEnabled(id, false);
}

void checkPlayModeItem(int32_t mode) {
    if (!dispatcher) return;
    CommandActions& actions = dispatcher->actions();
    actions.set_checked(CmdModeDefault, mode == PlayModeDefault);
    actions.set_checked(CmdModeLoadOnNew, mode == PlayModeLoadOnNew);
    actions.set_checked(CmdModePlaylist, mode == PlayModePlaylist);
}

void errorMessage(QWidget* owner, int32_t stringId) {
    show_string_message(owner, stringId, MessageStyleError | MessageStyleOk, true);
}

// The windows keep painting meanwhile. The user's input stays queued until the wait is over,
// and the caller holds the commands that arrive, so nothing else runs in between. A box the
// engine asks for meanwhile is closed as soon as it has been opened.
void waitForPlayer(EventSemaphore& event) {
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        close_engine_message_boxes();
        if (event.wait(stopPollMs)) return;
    }
}

void sendToMainWindow(int32_t id) {
    if (dispatcher) dispatcher->send(id);
}

void writePendingCommand(int32_t command) { player_engine().pendingCommand = command; }

// A list has been asked for and has not ended: the request is looked at first, because the
// player thread marks the engine as playing before it takes the request.
bool listRunning() { return playRequest.posted() || enginePlaying; }

void reportFullList(const char* fileName) {
    std::fprintf(stderr, "kelvran: the play list is full; %s was not added\n", fileName);
    if (fullListReported) return;
    fullListReported = true;
    show_text_message(frameWindow, FullPlayListText, MessageStyleError | MessageStyleOk, true);
}

// A name that is there but is no regular file (a FIFO, a device, a folder) is not played: it
// could hold the engine for good. The engine checks again when it opens the file, since the
// name may be swapped meanwhile.
bool refusedAsNoRegularFile(const char* fileName) {
    struct stat status;
    if (stat(fileName, &status) != 0 || S_ISREG(status.st_mode)) return false;
    std::fprintf(stderr, "kelvran: %s is not a regular file; it is not played\n", fileName);
    std::string text = std::string(fileName) + NotARegularFileText;
    show_text_message(frameWindow, text.c_str(), MessageStyleError | MessageStyleOk, true);
    return true;
}

// Starts a fresh list of `names` (at least one) on the idle player thread.
void startList(const std::vector<std::string>& names) {
    // A name or output file too long for its argument is refused, never cut.
    if (!build_argument_vector(player_settings, names[0].c_str())) {
        errorMessage(frameWindow, StringOpenDialogFailed);
        return;
    }
    for (size_t i = 1; i < names.size(); ++i) append_argument(names[i].c_str());
    fullListReported = false;
    // A fresh list opens the device anew, unpaused, whatever the last list left behind: a
    // list stopped or ended while paused would otherwise make the first Pause a resume.
    devicePaused = 0;
    playRequest.post();
    setEnabled(CmdPlay, false);
    for (int32_t id : {CmdStop, CmdPause, CmdRestart, CmdPrevious, CmdSkipForward, CmdSkipBackward})
        setEnabled(id, true);
    if (names.size() > 1) setEnabled(CmdNext, true);
}

// The block's text if there is a block and the text fits a file name; message 11 for a
// longer text.
bool readBlockText(std::string* text) {
    if (!read_shared_file_block(text)) return false;
    if (text->size() >= static_cast<size_t>(CurrentFileNameSize)) {
        errorMessage(frameWindow, StringOpenDialogFailed);
        return false;
    }
    return true;
}

void loadSharedName() {
    std::string text;
    // The Play that follows must not play the previous file instead of one that could not be
    // read or taken.
    if (!read_shared_file_block(&text) || !take_file_name(frameWindow, text.c_str()))
        currentFileName[0] = '\0';
}

void setSharedDirectory() {
    std::string text;
    if (readBlockText(&text)) (void)chdir(text.c_str());
}

void pageClosed() {
    if (player_settings.playmode == PlayModeDefault && !stopInProgress) stop_playback();
}

}  // namespace

const char* const FilePathTooLongText =
    "The path of the file is too long: it may have at most 254 bytes.";
const char* const FullPlayListText =
    "The play list is full: it holds 245 files, and no more are added to it while it plays.";
const char* const NotARegularFileText = " is not a regular file: only files can be played.";
static_assert(FilesInAList == 245, "the text above names the list's size");
static_assert(LongestFilePath == 254, "the text above names the longest path");
static_assert(LongestFilePath == ArgumentSlotSize - 1 && LongestFilePath < CurrentFileNameSize);

bool set_current_file_name(const char* name) {
    return copy_text_field(currentFileName, LongestFilePath + 1, name);
}

bool take_file_name(QWidget* owner, const char* name) {
    if (set_current_file_name(name)) return true;
    show_text_message(owner, FilePathTooLongText, MessageStyleError | MessageStyleOk, true);
    return false;
}

void set_message_owners(QWidget* client, QWidget* frame) {
    clientWindow = client;
    frameWindow = frame;
}

void create_player(CommandDispatcher& commands) {
    start_player_threads();
    start_notifier_thread(commands);
    allocate_argument_vector();
    load_player_settings();
    install_engine_message_box();
    install_play_commands(commands);
    showStoppedItems();
    setEnabled(CmdAddToPlaylist, false);
    setEnabled(CmdRemoveFromPlaylist, false);
    checkPlayModeItem(player_settings.playmode);
}

void destroy_player() { save_player_settings(); }

void install_play_commands(CommandDispatcher& commands) {
    dispatcher = &commands;
    commands.set_handler(CmdPlay, play_command);
    commands.set_handler(CmdStop, stop_playback);
    commands.set_handler(CmdPause, pause_command);
    commands.set_handler(CmdRestart, [] { writePendingCommand(CommandRestart); });
    commands.set_handler(CmdNext, [] { writePendingCommand(CommandNext); });
    commands.set_handler(CmdPrevious, [] { writePendingCommand(CommandPrevious); });
    commands.set_handler(CmdSkipForward, [] { writePendingCommand(CommandSkipForward); });
    commands.set_handler(CmdSkipBackward, [] { writePendingCommand(CommandSkipBackward); });
    commands.set_handler(CmdSongFinished, song_finished_command);
    commands.set_handler(CmdProperties, [] {
        run_properties_dialog(clientWindow, dispatcher ? &dispatcher->actions() : nullptr);
    });
    commands.set_handler(CmdLoadSharedName, loadSharedName);
    commands.set_handler(CmdPageClosed, pageClosed);
    commands.set_handler(CmdSetSharedDirectory, setSharedDirectory);
    commands.set_handler(CmdModeDefault, [] { set_play_mode(PlayModeDefault); });
    commands.set_handler(CmdModeLoadOnNew, [] { set_play_mode(PlayModeLoadOnNew); });
    commands.set_handler(CmdModePlaylist, [] { set_play_mode(PlayModePlaylist); });
}

void play_command() {
    if (currentFileName[0] == '\0') {
        errorMessage(clientWindow, StringChooseFileOpen);
        return;
    }
    if (refusedAsNoRegularFile(currentFileName)) return;
    if (listRunning()) {
        append_to_play_list();
        return;
    }
    // Files that came too late for the list that just ended play first.
    std::vector<std::string> names;
    names.swap(filesForNextList);
    if (names.size() < FilesInAList) names.push_back(currentFileName);
    else reportFullList(currentFileName);
    startList(names);
}

void append_to_play_list() {
    if (player_settings.playmode == PlayModeLoadOnNew) {
        sendToMainWindow(CmdStop);
        sendToMainWindow(CmdPlay);  // finds the engine stopped: a fresh list of this file
        setEnabled(CmdNext, false);
        return;
    }
    switch (append_argument(currentFileName)) {
    case AppendResult::Appended:
        setEnabled(CmdNext, true);
        break;
    case AppendResult::Full:
        reportFullList(currentFileName);
        break;
    case AppendResult::Closed:
        // The list is ending: the file waits for the end (command 410) and starts the next.
        if (filesForNextList.size() < FilesInAList) filesForNextList.push_back(currentFileName);
        else reportFullList(currentFileName);
        break;
    }
}

void stop_playback() {
    filesForNextList.clear();
    if (!listRunning()) return;
    CommandHold hold(dispatcher);  // commands that arrive while it waits run after the stop
    stopInProgress = 1;
    waitForPlayer(playerIdle);
    stopAcknowledged.reset();
    resumeAfterStop.reset();
    stopRequested = 1;
    // Written even when the engine seems to have returned: it may be just starting. A stop
    // command nobody read is taken back below.
    player_engine().pendingCommand = CommandStop;
    for (int32_t id : playingItems) setEnabled(id, false);
    playRequest.post();  // wakes a player thread that waits for a request
    waitForPlayer(stopAcknowledged);
    // The engine is not running until resumeAfterStop: a stop command still pending was not
    // read because the song ended by itself, and must not end the next play list at once.
    int32_t unread = CommandStop;
    player_engine().pendingCommand.compare_exchange_strong(unread, CommandNone);
    playRequest.reset();
    resumeAfterStop.post();
    setEnabled(CmdPlay, true);
    stopInProgress = 0;
}

void pause_command() {
    uint16_t device = player_engine().dartMode.deviceId.load();
    if (!devicePaused) {
        audio_device_pause(device);
        devicePaused = 1;
    } else {
        audio_device_resume(device);
        devicePaused = 0;
    }
}

void song_finished_command() {
    // When a Play has started a new list since the old one ended, its items stay as they are.
    if (listRunning()) return;
    if (!filesForNextList.empty()) {
        std::vector<std::string> names;
        names.swap(filesForNextList);
        startList(names);
        return;
    }
    showStoppedItems();
}

void set_play_mode(int32_t mode) {
    player_settings.playmode = mode;
    checkPlayModeItem(mode);
}
