/*
 * Keeps the open songs of the one library engine in a vector that owns them, and numbers the synth
 * handle and the songs from one counter, so a number is never repeated. At most one song plays at
 * a time. play_open_song gives the engine's player to a song, and only closing that song frees the
 * player and drops the frames kept in the output. Closing a song also frees its events.
 */
#include "library/open_songs.h"

#include <cstdlib>
#include <memory>

namespace {

// Handle numbers of engines and of songs, never used twice in the process.
uint64_t lastNumber = 0;
uint64_t synthNumber = 0;

std::vector<std::unique_ptr<OpenSong>> openSongs;
OpenSong* playing = nullptr;

template <class Handle>
Handle* handleOf(uint64_t number) {
    return reinterpret_cast<Handle*>(uintptr_t(number));
}

uint64_t numberOf(const void* handle) { return uint64_t(reinterpret_cast<uintptr_t>(handle)); }

}  // namespace

LibraryEngine& library_engine() {
    // Made on first use and never destroyed: a host may still call while the process ends.
    static LibraryEngine& engine = *new LibraryEngine;
    return engine;
}

vt_synth* running_synth() { return handleOf<vt_synth>(synthNumber); }

bool is_running_synth(const vt_synth* synth) {
    return synthNumber != 0 && numberOf(synth) == synthNumber;
}

void start_synth_handle() { synthNumber = ++lastNumber; }

void end_synth_handle() { synthNumber = 0; }

vt_song* add_open_song(OpenSong* song) {
    song->number = ++lastNumber;
    openSongs.emplace_back(song);
    return handleOf<vt_song>(song->number);
}

OpenSong* find_open_song(const vt_song* handle) {
    uint64_t number = numberOf(handle);
    for (const auto& song : openSongs)
        if (song->number == number) return song.get();
    return nullptr;
}

void close_open_song(OpenSong* song) {
    if (playing == song) {
        playing = nullptr;
        // Frames the output still keeps were rendered for this song, and they are dropped so they
        // never come before the next song's frames.
        library_engine().output.dropKeptFrames();
    }
    std::free(song->events);
    for (auto at = openSongs.begin(); at != openSongs.end(); ++at) {
        if (at->get() == song) {
            openSongs.erase(at);
            break;
        }
    }
}

void close_all_open_songs() {
    while (!openSongs.empty()) close_open_song(openSongs.back().get());
}

bool play_open_song(OpenSong* song) {
    // A second call for the song already playing keeps its position. Any other song is refused
    // until the playing one is closed.
    if (playing == song) return true;
    if (playing) return false;
    playing = song;
    LibraryEngine& engine = library_engine();
    engine.output.dropKeptFrames();
    setUpPlayer(engine.player, engine.synth, engine.output, engine.ui);
    startSong(engine.player, song->events, song->length);
    song->position = 0;
    song->ended = false;
    return true;
}

int32_t total_frames_of(const OpenSong& song) {
    // At 44100 Hz, a song of 100000 frames renders 100000 + 2 × 44100 = 188200 frames.
    return song.length + 2 * library_engine().output.rate;
}
