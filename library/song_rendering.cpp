// Rendering on demand and seeking: the song's own loop runs until the caller's buffer is full,
// pauses there (its output asks it to), and goes on from the same frame at the next call.
// Nothing here allocates, and nothing waits for calls on other songs.
#include "engine/playback/song_player.h"
#include "library/call_guard.h"
#include "library/library_objects.h"
#include "veltrona/veltrona.h"

namespace {

// Runs the song loop until `frames` frames have gone to `buffer` (null: dropped) or the song
// has ended; returns the frames given.
int32_t pullFrames(LibrarySong& song, uint8_t* buffer, int32_t frames) {
    song.output.aim(buffer, frames);
    while (song.output.framesTaken() < frames && !song.ended)
        if (continueSong(song.player) != ResultOutputFull) song.ended = true;
    int32_t taken = song.output.framesTaken();
    // The frames went on from the loop's start each time they reached its end (the loop
    // applies to a position that reaches its end, not to one already past it).
    const SongPlayer& player = song.player;
    int64_t position = int64_t(song.position) + taken;
    if (song.position < player.loopEnd && position >= player.loopEnd)
        position = player.loopStart +
                   (position - player.loopEnd) % (player.loopEnd - player.loopStart);
    song.position = int32_t(position);
    return taken;
}

}  // namespace

void moveSong(LibrarySong& song, int32_t frame) {
    song.output.dropKeptFrames();
    song.ended = false;
    // The engine's seek stops at the song's end; a frame inside the tail is reached by
    // rendering the tail from there, which sounds nothing (the seek stopped every voice).
    seekTo(song.player, frame < song.length ? frame : song.length);
    song.position = song.length < frame ? song.length : frame;
    if (frame > song.length) pullFrames(song, nullptr, frame - song.length);
}

extern "C" {

VT_API int32_t vt_render(vt_song* handle, void* buffer, int32_t frames) {
    return run_call([&]() -> int32_t {
        if (frames < 0) return fail(VT_ERROR_ARGUMENT, "vt_render: %d frames.", int(frames));
        if (!buffer && frames > 0) return fail(VT_ERROR_ARGUMENT, "vt_render needs a buffer.");
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_render", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        return pullFrames(*song, static_cast<uint8_t*>(buffer), frames);
    });
}

VT_API int vt_seek(vt_song* handle, int32_t frame) {
    return run_call([&]() -> int32_t {
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_seek", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        if (song->live)
            return fail(VT_ERROR_STATE, "vt_seek: a live song plays on from where it is.");
        if (frame < 0 || frame > song->totalFrames())
            return fail(VT_ERROR_ARGUMENT, "vt_seek: frame %d is not between 0 and %d.",
                        int(frame), int(song->totalFrames()));
        moveSong(*song, frame);
        return VT_OK;
    });
}

VT_API int32_t vt_song_position(const vt_song* handle) {
    return run_call([&]() -> int32_t {
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_song_position", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        return song->position;
    });
}

}  // extern "C"
