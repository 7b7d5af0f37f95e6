#include "player/play_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/control/control_interface.h"
#include "player/argument_vector.h"
#include "player/command_dispatcher.h"
#include "player/engine_link.h"
#include "player/engine_message_box.h"
#include "player/notifier_thread.h"
#include "player/player_engine.h"
#include "player/player_settings.h"
#include "player/player_thread.h"
#include "player/properties_dialog.h"
#include "player/settings_ranges.h"
#include "player/shared_file_block.h"
#include "player/song_list.h"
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

std::map<int, std::function<void()>> observers;
int lastObserver = 0;
std::function<void(const EngineEvent&)> engineEventHandler;
// A file was chosen (File Open, a web page, the command line) since the last Play: the next
// Play while nothing plays makes a fresh list of it.
bool fileChosen = false;
// An entry appended while the running list was ending, too late for it: it starts the next
// list as soon as the engine has returned (410). 0 when none; forgotten by Stop.
uint64_t appendedAfterEnd = 0;
constexpr size_t FilesInAList = ArgumentCount - FreshListArguments + 1;

constexpr int SkipSeconds = 5;

// The full list is told once per list: a flood of hand-offs would otherwise mean one box for
// each file refused.
bool fullListReported = false;

// Commands that only make sense while a list plays, in the order they are switched.
constexpr int32_t playingItems[] = {CmdStop, CmdPause, CmdPrevious, CmdNext,
                                    CmdSkipForward, CmdSkipBackward, CmdRestart};

void setEnabled(int32_t id, bool enabled) {
    if (dispatcher) dispatcher->actions().set_enabled(id, enabled);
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

void reportFullList(const char* fileName) {
    std::fprintf(stderr, "kelvran: the play list is full; %s was not added\n", fileName);
    if (fullListReported) return;
    fullListReported = true;
    show_text_message(frameWindow, FullPlayListText, MessageStyleError | MessageStyleOk, true);
}

// The window's list holds as many files as one play list of the engine's argument vector.
bool roomInList() { return player_song_list().size() < int(FilesInAList); }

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

// The items as what plays says: while a list plays, Play off and the others on, Next only
// before the list's last entry; while nothing plays, Play on, and Prev and Next where the list
// has an entry before or after its current one. Add to and Remove from Playlist belong to the
// Playlist mode.
void refreshItems() {
    bool playing = list_playing();
    SongList& list = player_song_list();
    int current = list.current();
    bool after = current >= 0 && current < list.size() - 1;
    setEnabled(CmdPlay, !playing);
    for (int32_t id : playingItems) setEnabled(id, playing);
    setEnabled(CmdNext, after);
    setEnabled(CmdPrevious, playing || current > 0);
    bool playlistMode = player_settings.playmode == PlayModePlaylist;
    setEnabled(CmdAddToPlaylist, playlistMode);
    setEnabled(CmdRemoveFromPlaylist, playlistMode && list.size() > 0);
    if (dispatcher) dispatcher->actions().set_checked(CmdPause, playing && devicePaused);
}

void changed() {
    refreshItems();
    for (const auto& [id, observer] : std::map(observers)) observer();
}

void showStoppedItems() { changed(); }

// Plays the list from its current entry, as a fresh run of the engine.
void startList() {
    SongList::Entry entry;
    if (!player_song_list().current_entry(&entry)) return;
    std::string problem = engine_settings_problem(player_settings);
    if (!problem.empty()) {
        problem += " Choose Properties... to change it.";
        show_text_message(clientWindow, problem.c_str(), MessageStyleError | MessageStyleOk, true);
        return;
    }
    // A name or output file too long for its argument is refused, never cut.
    if (!build_argument_vector(player_settings, entry.path.c_str())) {
        errorMessage(frameWindow, StringOpenDialogFailed);
        return;
    }
    // A name handed over whose Play is still to come (a list that starts at the end of the
    // last one, 410, may come between the two) stays chosen for that Play.
    if (!fileChosen) copy_text_field(currentFileName, LongestFilePath + 1, entry.path.c_str());
    appendedAfterEnd = 0;
    fullListReported = false;
    player_song_list().set_current(player_song_list().current());  // a new run: not ended
    // A fresh list opens the device anew, unpaused, whatever the last list left behind: a
    // list stopped or ended while paused would otherwise make the first Pause a resume.
    devicePaused = 0;
    begin_engine_run();
    playRequest.post();
    changed();
}

void engineEvent(const EngineEvent& event) {
    refreshItems();
    if (engineEventHandler) engineEventHandler(event);
    for (const auto& [id, observer] : std::map(observers)) observer();
}

void showRunProblem() {
    std::string problem = finished_run_problem();
    if (problem.empty()) return;
    // Once 410 has been answered: the notifier thread does not wait for the box.
    QTimer::singleShot(0, [problem] {
        show_text_message(clientWindow, problem.c_str(), MessageStyleError | MessageStyleOk, true);
    });
}


// Next and Prev: the engine's commands while a list plays; while nothing plays, the entry
// after or before the list's current one starts (with no such entry the command is left for
// the next play list, as ever).
void stepCommand(int32_t command, int step) {
    SongList& list = player_song_list();
    int target = list.current() + step;
    if (list_playing() || list.current() < 0 || target < 0 || target >= list.size()) {
        writePendingCommand(command);
        return;
    }
    play_entry(target);
}

// Skips while a song plays move from where the last skip went (so that quick presses all
// count) and are heard at once; while nothing plays the command is left for the next play
// list, as ever.
void skipCommand(int32_t command, int seconds) {
    if (enginePlaying && song_clock().totalFrames > 0)
        skip_seconds(seconds);
    else
        writePendingCommand(command);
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
    if (!copy_text_field(currentFileName, LongestFilePath + 1, name)) return false;
    fileChosen = true;
    return true;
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
    // The engine's events come on the player thread; they are taken up on this one.
    static QObject* mainThread = new QObject;
    connect_engine_link(player_song_list(), [](EngineEvent event) {
        QMetaObject::invokeMethod(
            mainThread, [event = std::move(event)] { engineEvent(event); }, Qt::QueuedConnection);
    });
    install_play_commands(commands);
    checkPlayModeItem(player_settings.playmode);
    showStoppedItems();
}

void destroy_player() { save_player_settings(); }

void install_play_commands(CommandDispatcher& commands) {
    dispatcher = &commands;
    commands.set_handler(CmdPlay, play_command);
    commands.set_handler(CmdStop, stop_playback);
    commands.set_handler(CmdPause, pause_command);
    commands.set_handler(CmdRestart, [] { writePendingCommand(CommandRestart); });
    commands.set_handler(CmdNext, [] { stepCommand(CommandNext, 1); });
    commands.set_handler(CmdPrevious, [] { stepCommand(CommandPrevious, -1); });
    commands.set_handler(CmdSkipForward, [] { skipCommand(CommandSkipForward, SkipSeconds); });
    commands.set_handler(CmdSkipBackward, [] { skipCommand(CommandSkipBackward, -SkipSeconds); });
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
    SongList& list = player_song_list();
    if (currentFileName[0] == '\0' && (list_playing() || list.size() == 0)) {
        errorMessage(clientWindow, StringChooseFileOpen);
        return;
    }
    if (currentFileName[0] != '\0' && refusedAsNoRegularFile(currentFileName)) return;
    if (list_playing()) {
        append_to_play_list();
        return;
    }
    // Files that came while the last list was ending wait for its end (410) to start the next
    // list. A Play between the end and the 410 joins them: a fresh list would drop them.
    if (appendedAfterEnd != 0) {
        append_to_play_list();
        int index = list.index_of(std::exchange(appendedAfterEnd, 0));
        if (index >= 0) {
            play_entry(index);
            return;
        }
    }
    if (fileChosen || list.size() == 0) list.replace({currentFileName});
    fileChosen = false;
    startList();
}

void play_files(const std::vector<std::string>& paths) {
    std::vector<std::string> playable;
    for (const std::string& path : paths)
        if (take_file_name(frameWindow, path.c_str()) && !refusedAsNoRegularFile(path.c_str()))
            playable.push_back(path);
    if (playable.empty()) return;
    if (list_playing() && player_settings.playmode != PlayModeLoadOnNew) {
        for (const std::string& path : playable) {
            set_current_file_name(path.c_str());
            append_to_play_list();
        }
        return;
    }
    if (list_playing()) sendToMainWindow(CmdStop);
    if (playable.size() > FilesInAList) {
        reportFullList(playable[FilesInAList].c_str());
        playable.resize(FilesInAList);
    }
    player_song_list().replace(playable);
    fileChosen = false;
    startList();
}

void add_to_play_list(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (path.size() > size_t(LongestFilePath)) {
            show_text_message(frameWindow, FilePathTooLongText, MessageStyleError | MessageStyleOk, true);
            continue;
        }
        if (!roomInList()) {
            reportFullList(path.c_str());
            break;
        }
        player_song_list().append(path);
    }
    changed();
}

void play_entry(int index) {
    SongList& list = player_song_list();
    if (index < 0 || index >= list.size()) return;
    if (list_playing()) {
        jump_to_entry(list.entries()[size_t(index)].id);
        return;
    }
    list.set_current(index);
    startList();
}

void remove_entries(const std::vector<uint64_t>& ids) {
    if (player_song_list().remove(ids) && enginePlaying) writePendingCommand(CommandNext);
    changed();
}

bool list_playing() { return playRequest.posted() || enginePlaying; }

void refresh_player_state() { changed(); }

int add_player_observer(std::function<void()> observer) {
    observers[++lastObserver] = std::move(observer);
    return lastObserver;
}

void remove_player_observer(int id) { observers.erase(id); }

void set_engine_event_handler(std::function<void(const EngineEvent&)> handler) {
    engineEventHandler = std::move(handler);
}

void append_to_play_list() {
    if (player_settings.playmode == PlayModeLoadOnNew) {
        sendToMainWindow(CmdStop);
        sendToMainWindow(CmdPlay);  // finds the engine stopped: a fresh list of this file
        return;
    }
    if (!roomInList()) {
        reportFullList(currentFileName);
        return;
    }
    // The argument vector is the engine's own record of the list (a full one keeps what it
    // has); the window's list is the one the engine plays.
    AppendResult appended = append_argument(currentFileName);
    SongList& list = player_song_list();
    bool late = list.append(currentFileName) || appended == AppendResult::Closed;
    // The list is ending: the file waits for the end (command 410) and starts the next.
    if (late && appendedAfterEnd == 0) appendedAfterEnd = list.entries().back().id;
    fileChosen = false;
    changed();
}

void stop_playback() {
    appendedAfterEnd = 0;  // a stopped list plays nothing more
    if (!list_playing()) return;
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
    stopInProgress = 0;
    changed();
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
    changed();
}

void song_finished_command() {
    // When a Play has started a new list since the old one ended, its items stay as they are.
    if (list_playing()) return;
    uint64_t late = std::exchange(appendedAfterEnd, 0);
    int index = late != 0 ? player_song_list().index_of(late) : -1;
    if (index >= 0) {
        // Play came while the list was ending: it is played as if it had come a moment later.
        play_entry(index);
        return;
    }
    showStoppedItems();
    showRunProblem();
}

void set_play_mode(int32_t mode) {
    player_settings.playmode = mode;
    checkPlayModeItem(mode);
    changed();
}
