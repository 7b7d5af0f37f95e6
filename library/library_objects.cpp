/*
 * Gives out handle numbers from one atomic counter, holds the process-wide tables of synth and
 * song handles, and locks and closes songs. A call finds its song in the shared table, takes the
 * song's own mutex, and refuses the song if vt_song_close marked it closed in between. Closing
 * marks the song under its lock first, then takes its number off the synth's list under songsLock.
 */
#include "library/library_objects.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "library/call_guard.h"

uint64_t next_handle_number() {
    static std::atomic<uint64_t> last{0};
    // Pre-increment from 0 makes 1 the first number, so 0 is never given.
    return ++last;
}

HandleTable<LibrarySynth>& synth_handles() {
    // Made on first use and never destroyed: a host may still call while the process ends.
    static auto& table = *new HandleTable<LibrarySynth>;
    return table;
}

HandleTable<LibrarySong>& song_handles() {
    static auto& table = *new HandleTable<LibrarySong>;
    return table;
}

LibrarySong::LibrarySong(const LibrarySynth& owner)
    : settings(owner.synth.settings), player(owner.synth.settings.voices) {
    output.setFormat(owner.rate, owner.floatSamples, owner.channels);
}

LibrarySong::~LibrarySong() { std::free(events); }

std::shared_ptr<LibrarySong> lock_song(const void* handle, const char* call,
                                       std::unique_lock<std::mutex>* hold) {
    std::shared_ptr<LibrarySong> song = song_handles().find(number_of(handle));
    if (song) {
        *hold = std::unique_lock<std::mutex>(song->lock);
        if (!song->closed) return song;
        hold->unlock();
    }
    fail(VT_ERROR_ARGUMENT, "%s: no such song is open.", call);
    return nullptr;
}

void close_song(LibrarySong& song, uint64_t number) {
    {
        std::lock_guard<std::mutex> hold(song.lock);
        song.closed = true;
    }
    LibrarySynth& owner = *song.synth;
    std::lock_guard<std::mutex> hold(owner.songsLock);
    owner.songs.erase(std::remove(owner.songs.begin(), owner.songs.end(), number),
                      owner.songs.end());
}
