// The player's commands: Play, Stop, Pause, the engine's play commands, the end of a song, the
// hand-off from a web page's plug-in, and the three play modes.
//
// Every command runs on the main thread, through the CommandDispatcher. The main thread steers
// a running engine by writing pendingCommand, through the play list the engine plays entry by
// entry and the positions it is asked to go to (engine_link.h), and through the Stop handshake
// with the player thread (player_thread.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CommandDispatcher;
class QWidget;
struct EngineEvent;

enum PlayerCommand : int32_t {
    CmdPlay = 400,
    CmdStop = 401,
    CmdPause = 402,
    CmdRestart = 403,
    CmdNext = 404,
    CmdPrevious = 405,
    CmdSkipForward = 406,
    CmdSkipBackward = 407,
    CmdAddToPlaylist = 408,       // enabled in Playlist mode
    CmdRemoveFromPlaylist = 409,  // enabled in Playlist mode, with a list
    CmdProperties = 411,
    CmdLoadSharedName = 412,      // the block's text becomes currentFileName
    CmdPageClosed = 413,          // a plug-in instance ended
    CmdSetSharedDirectory = 414,  // the block's text becomes the current directory
    CmdModeDefault = 501,
    CmdModeLoadOnNew = 502,
    CmdModePlaylist = 503,
};

// The MIDI file that Play starts or appends; empty at start.
constexpr int32_t CurrentFileNameSize = 256;
extern char currentFileName[CurrentFileNameSize];

// The longest path Play takes: an argument of the engine holds at most 254 bytes.
constexpr int32_t LongestFilePath = 254;

// Sets currentFileName; false (and no change) when the name has more than LongestFilePath
// bytes, so that a name once taken can always be played. The next Play while nothing plays
// starts a fresh list of it.
bool set_current_file_name(const char* name);

// What the box says when a path is longer than LongestFilePath.
extern const char* const FilePathTooLongText;
// What the box says (once per list) when a file cannot be added to a full play list.
extern const char* const FullPlayListText;
// What the box says after the name of a file that is not played because it is no regular file.
extern const char* const NotARegularFileText;

// Sets currentFileName as set_current_file_name does; a path too long for it is refused in
// an error box owned by `owner` that says so.
bool take_file_name(QWidget* owner, const char* name);

// What the main window does when it is created, in this order: starts the player thread and
// the notifier thread, prepares the argument vector, loads the settings; then installs the
// engine's message boxes, the engine link and the command handlers, and puts the items in
// their first state (Play enabled, 401 to 407 disabled, Add to Playlist as the loaded play
// mode says, that mode checked).
void create_player(CommandDispatcher& dispatcher);
// What the main window does when it is destroyed: saves the settings.
void destroy_player();

// Owners of the message boxes of Play: the client window (message 26) and the frame window
// (message 11). Null until the window exists.
void set_message_owners(QWidget* client, QWidget* frame);

// Installs the handlers of 400 to 407, 410 to 414 and 501 to 503.
void install_play_commands(CommandDispatcher& dispatcher);

// 400: append currentFileName to the running play list; while nothing plays, start a fresh
// list of it, or, when no file was chosen since the last Play, play the list the window shows
// from its current entry. A name that exists but is not a regular file is refused in a box. A
// file that arrives while the running list is ending starts the next list once the engine has
// returned; a full list says so once.
void play_command();
// Several files at once (File Open, a drop, the command line, Recent Files), as the play mode
// says: while nothing plays, or in Load on New, a fresh list of them; else appended to the
// running list. Paths too long to play, and names of no regular file, are refused with a box
// that says so.
void play_files(const std::vector<std::string>& paths);
// Adds files to the list the window shows without starting anything (Add to Playlist).
void add_to_play_list(const std::vector<std::string>& paths);
// Plays the list's entry `index` (a double-click in the list): at once, leaving the song that
// plays, or as a fresh start while nothing plays.
void play_entry(int index);
// Removes the list's entries with these ids (Delete, Remove from Playlist); a song that plays
// and is removed is left for the entry that follows it.
void remove_entries(const std::vector<uint64_t>& ids);
// True from Play until the play list has ended or been stopped.
bool list_playing();
// Tells the items and the observers that the list or what plays has changed (the window does
// after it has reordered the list).
void refresh_player_state();
// Called on the main thread after every change of what plays or how (state, song, list,
// items), until removed with the id returned.
int add_player_observer(std::function<void()> observer);
void remove_player_observer(int id);
// Gets the engine's events (a song starts or fails, a notice) on the main thread; null for
// none.
void set_engine_event_handler(std::function<void(const EngineEvent&)> handler);
// 401: stop a running (or requested) play list, and forget the files waiting for the next
// one; returns when the engine has returned and the player thread has acknowledged.
void stop_playback();
// Play while a list runs, as the play mode says.
void append_to_play_list();
// 402: pause or resume the audio device.
void pause_command();
// 410: the files that came too late for the ended list start the next one; without any, the
// items return to the stopped state (unless a newer play list has started since).
void song_finished_command();
// 501 to 503.
void set_play_mode(int32_t mode);
