// What the library's handles stand for: a started synth (vt_synth) and an open song (vt_song),
// and the tables of the handles given out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/instruments/instrument_view.h"
#include "engine/instruments/synth.h"
#include "engine/midi/event_timing.h"
#include "engine/midi/song_event.h"
#include "engine/midi/song_reading.h"
#include "engine/playback/song_player.h"
#include "library/caller_output.h"
#include "library/handles.h"
#include "library/library_interface.h"
#include "veltrona/veltrona.h"

// A synth of vt_start: its settings, configuration and loaded instruments, the caller's sample
// format, and the songs opened on it.
struct LibrarySynth {
    Synth synth;
    int32_t rate = 44100;
    bool floatSamples = false;
    int32_t channels = 2;

    // Taken while a song of the synth is added or taken away, and by vt_end.
    std::mutex songsLock;
    std::vector<uint64_t> songs;  // handles of its open songs
    bool ended = false;           // vt_end has begun: no song may be added any more
};

// A song of vt_song_open_*: its events and texts, the view of the instruments it plays, and
// its own song player, output and interface, so that it renders on its own.
struct LibrarySong {
    explicit LibrarySong(const LibrarySynth& owner);
    ~LibrarySong();
    LibrarySong(const LibrarySong&) = delete;
    LibrarySong& operator=(const LibrarySong&) = delete;

    // Taken by every call on the song: one at a time, and never by calls on other songs.
    std::mutex lock;
    bool closed = false;  // its handle was taken back: calls that found it before do nothing

    std::shared_ptr<LibrarySynth> synth;  // for taking the song off the synth's list
    SynthSettings settings;               // the synth's, as the song plays them
    std::unique_ptr<InstrumentView> instruments;

    // The song's file, kept for reading it again on another timeline, and its name in messages.
    std::string bytes;
    std::string name;
    bool fileTimeline = false;

    SongEvent* events = nullptr;  // the engine's prepared events, malloc'ed by the reader
    int32_t eventCount = 0;
    int32_t length = 0;  // frames up to the end record
    int32_t missingInstruments = 0;
    std::vector<std::string> texts;           // as the engine reports them (vt_song_text)
    std::vector<StoredText> storedTexts;      // as stored, with their frames

    // A live song (vt_song_open_live) plays the events sent to it: `liveEvents` holds those not
    // yet played in time order, after them an end record far away (the player plays from the
    // array); the registers and channel choices follow the messages from one send to the next.
    bool live = false;
    std::unique_ptr<SongEvent[]> liveEvents;
    int32_t liveEventCount = 0;  // records in use from the array's start, the end included
    uint8_t liveStatus = 0;      // the running status of the messages sent; 0: none yet
    MidiRegisters liveRegisters;
    ChannelChoices liveChoices{0};

    LibraryInterface ui;
    CallerOutput output;
    SongPlayer player;
    int32_t position = 0;  // the frame the next render starts at
    bool ended = false;    // the loop has written the song's last frame

    // Frames the song renders from its start: its own and the engine's two-second tail.
    int32_t totalFrames() const { return length + 2 * output.rate; }
};

HandleTable<LibrarySynth>& synth_handles();
HandleTable<LibrarySong>& song_handles();

// The open song of a handle, locked for the call in *hold; null after a failure (the song is
// not open) whose text names `call`.
std::shared_ptr<LibrarySong> lock_song(const void* handle, const char* call,
                                       std::unique_lock<std::mutex>* hold);

// The synth of a handle for a call that opens a song into *song; a failure (nothing written)
// when there is no place for the handle or the synth is not running.
int32_t findSynth(const vt_synth* handle, const vt_song* const* song,
                  std::shared_ptr<LibrarySynth>* synth);

// Takes the song onto its synth's list and gives out its handle into *handle; fails when the
// synth has ended meanwhile.
int32_t registerSong(const std::shared_ptr<LibrarySynth>& synth,
                     std::unique_ptr<LibrarySong> song, vt_song** handle);

// Moves the song to `frame` (0..totalFrames()) as vt_seek does.
void moveSong(LibrarySong& song, int32_t frame);

// Closes a song whose handle was taken back: once no call works on it any more, it is marked
// closed and taken off its synth's list. Its memory goes with the last holder.
void close_song(LibrarySong& song, uint64_t number);
