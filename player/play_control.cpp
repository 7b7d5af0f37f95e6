#include "player/play_control.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <cstring>
#include <string>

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
    if (!read_shared_file_block(&text)) return;
    if (!take_file_name(frameWindow, text.c_str())) {
        // The Play that follows must not play the previous file instead.
        currentFileName[0] = '\0';
    }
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
    if (enginePlaying) {
        append_to_play_list();
        return;
    }
    // A name or output file too long for its argument is refused, never cut.
    if (!build_argument_vector(player_settings, currentFileName)) {
        errorMessage(frameWindow, StringOpenDialogFailed);
        return;
    }
    // A fresh list opens the device anew, unpaused, whatever the last list left behind: a
    // list stopped or ended while paused would otherwise make the first Pause a resume.
    devicePaused = 0;
    playRequest.post();
    setEnabled(CmdPlay, false);
    for (int32_t id : {CmdStop, CmdPause, CmdRestart, CmdPrevious, CmdSkipForward, CmdSkipBackward})
        setEnabled(id, true);
}

void append_to_play_list() {
    if (currentFileName[0] == '\0' || lastArgumentIndex >= ArgumentCount - 1 ||
        std::strlen(currentFileName) >= static_cast<size_t>(ArgumentSlotSize)) {
        errorMessage(frameWindow, StringOpenDialogFailed);
        return;
    }
    int32_t mode = player_settings.playmode;
    if (mode == PlayModeLoadOnNew) sendToMainWindow(CmdStop);
    append_argument(currentFileName);
    if (mode == PlayModeDefault || mode == PlayModePlaylist) {
        setEnabled(CmdNext, true);
    } else if (mode == PlayModeLoadOnNew) {
        sendToMainWindow(CmdPlay);  // finds the engine stopped: a fresh list of this file
        setEnabled(CmdNext, false);
    }
}

void stop_playback() {
    // A request the player thread has not taken yet counts as playing: the request is looked
    // at first, because the player thread marks the engine as playing before it takes it.
    if (!playRequest.posted() && !enginePlaying) return;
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
    if (playRequest.posted() || enginePlaying) return;
    showStoppedItems();
}

void set_play_mode(int32_t mode) {
    player_settings.playmode = mode;
    checkPlayModeItem(mode);
}
