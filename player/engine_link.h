// What the window needs from a playing engine, in one place: the engine is driven as a
// command-line program on the player thread (player_thread.h), and this link is the control
// interface it reports to and takes its commands from while the window is its user.
//
// Through it the window learns which entry of the play list plays, how far the song has been
// heard and how long it is, and why a song or a whole play could not be played; and it moves
// to a position (with every Skip press counted), jumps to another entry of the list, and sets
// the sound card's volume while a song plays. A cut-short song is heard changed at once: the
// sound card's queued sound is dropped.
//
// The player thread plays the window's list itself (in place of the engine's own list), entry
// by entry as the list says, so that the list can be reordered, shortened and jumped in while
// it plays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class SongList;

struct EngineEvent {
    enum Kind {
        SongStarted,  // the entry `entryId` (`path`) is being played
        SongFailed,   // it could not be played; `text` says why
        Notice,       // the engine said `text` (a passing notice: an instrument it lacks...)
    };
    Kind kind;
    uint64_t entryId = 0;
    std::string path;
    std::string text;
};

// Where a song stands, in output frames of its rate.
struct SongClock {
    int64_t heardFrames = 0;  // as far as it has been heard (rendered, for a file output)
    int64_t totalFrames = 0;  // 0 until the song is loaded
    int32_t rate = 44100;
    uint64_t entryId = 0;     // the entry that plays; 0 between songs and while stopped
};

// Main thread, before the first play: the engine reports to this link from now on and plays
// `list`. Its events are handed to `poster` on the player thread, in order; the caller takes
// them to the main thread.
void connect_engine_link(SongList& list, std::function<void(EngineEvent)> poster);

// The play list the player plays (one for the process).
SongList& player_song_list();

// Before Play posts a play request: the report of the last run and any position asked for
// are forgotten.
void begin_engine_run();

SongClock song_clock();

// While a song plays: go to `frame` (0 to the song's length; at its end the next entry
// follows).
void seek_to_frame(int64_t frame);
// While a song plays: `seconds` forward (or back, when negative) from where the last move
// asked for and not yet reached goes to, else from what is heard. Every call counts.
void skip_seconds(int seconds);
// While a list plays: leave the song and play the entry `entryId` next.
void jump_to_entry(uint64_t entryId);

// The loudness of the sound card, 0 to 100 percent, for this song and the ones after it.
void set_playback_volume(int percent);
int playback_volume();

// After a run that ended by itself: why nothing was played (the settings or the configuration
// refused, the output not opened, or no song of the list playable), or "" when something was.
std::string finished_run_problem();
