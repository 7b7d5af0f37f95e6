// The songs the library has open, and which of them the engine plays. Handles given to the
// caller are numbers that are never used twice in a process, so a handle kept after its song
// was closed (or after the engine ended) is recognised and refused instead of followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/instruments/synth.h"
#include "engine/midi/song_event.h"
#include "engine/playback/song_player.h"
#include "library/caller_output.h"
#include "library/library_interface.h"
#include "veltrona/veltrona.h"

// The engine of the library: one synth with its configuration and instruments, one song player
// that plays one song at a time into the caller's buffers, and the interface that keeps the
// reports of the running call.
struct LibraryEngine {
    Synth synth;
    SongPlayer player;
    CallerOutput output;
    LibraryInterface ui;
};
LibraryEngine& library_engine();

struct OpenSong {
    uint64_t number;
    SongEvent* events;  // the engine's prepared events, malloc'ed by the reader
    int32_t eventCount;
    int32_t length;  // frames up to the end record
    int32_t missingInstruments;
    std::vector<std::string> texts;
    int32_t position = 0;  // the frame the next render starts at
    bool ended = false;    // the loop has written the song's last frame
};

// Frames the song renders from its start: its own and the engine's two-second tail.
int32_t total_frames_of(const OpenSong& song);

// The engine's handle while it runs, and whether `synth` is it.
vt_synth* running_synth();
bool is_running_synth(const vt_synth* synth);
void start_synth_handle();
void end_synth_handle();

// Takes over a song read by the engine and gives out its handle.
vt_song* add_open_song(OpenSong* song);
// The open song of a handle, or null.
OpenSong* find_open_song(const vt_song* handle);
// Forgets and frees the song (and stops playing it).
void close_open_song(OpenSong* song);
void close_all_open_songs();

// Makes `song` the song the engine plays, starting it from its first frame if it was not
// playing. False while another song plays.
bool play_open_song(OpenSong* song);
