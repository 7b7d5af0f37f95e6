// Rendering on demand and seeking: the engine's song loop runs until the caller's buffer is
// full, pauses there (the output mode asks it to), and goes on from the same frame at the
// next call. Nothing here allocates.
#include "engine/playback/song_player.h"
#include "library/call_guard.h"
#include "library/open_songs.h"
#include "veltrona/veltrona.h"

namespace {

// The playing song of a handle, or a failure: no such song, or another one plays.
int32_t playableSong(const vt_song* handle, const char* call, OpenSong** song) {
    *song = find_open_song(handle);
    if (!*song) return fail(VT_ERROR_ARGUMENT, "%s: no such song is open.", call);
    if (!play_open_song(*song))
        return fail(VT_ERROR_STATE, "%s: another song is playing; close it first.", call);
    return VT_OK;
}

// Runs the song loop until `frames` frames have gone to `buffer` (null: dropped) or the song
// has ended; returns the frames given.
int32_t pullFrames(OpenSong& song, uint8_t* buffer, int32_t frames) {
    LibraryEngine& engine = library_engine();
    engine.output.aim(buffer, frames);
    while (engine.output.framesTaken() < frames && !song.ended)
        if (continueSong(engine.player) != ResultOutputFull) song.ended = true;
    int32_t taken = engine.output.framesTaken();
    song.position += taken;
    return taken;
}

}  // namespace

extern "C" {

VT_API int32_t vt_render(vt_song* handle, void* buffer, int32_t frames) {
    return run_call([&]() -> int32_t {
        if (frames < 0) return fail(VT_ERROR_ARGUMENT, "vt_render: %d frames.", int(frames));
        if (!buffer && frames > 0) return fail(VT_ERROR_ARGUMENT, "vt_render needs a buffer.");
        OpenSong* song;
        if (int32_t status = playableSong(handle, "vt_render", &song); status != VT_OK)
            return status;
        return pullFrames(*song, static_cast<uint8_t*>(buffer), frames);
    });
}

VT_API int vt_seek(vt_song* handle, int32_t frame) {
    return run_call([&]() -> int32_t {
        OpenSong* song = find_open_song(handle);
        if (!song) return fail(VT_ERROR_ARGUMENT, "vt_seek: no such song is open.");
        if (frame < 0 || frame > total_frames_of(*song))
            return fail(VT_ERROR_ARGUMENT, "vt_seek: frame %d is not between 0 and %d.",
                        int(frame), int(total_frames_of(*song)));
        if (int32_t status = playableSong(handle, "vt_seek", &song); status != VT_OK)
            return status;
        LibraryEngine& engine = library_engine();
        engine.output.dropKeptFrames();
        song->ended = false;
        // The engine's seek stops at the song's end; a frame inside the tail is reached by
        // rendering the tail from there, which sounds nothing (the seek stopped every voice).
        seekTo(engine.player, frame < song->length ? frame : song->length);
        song->position = song->length < frame ? song->length : frame;
        if (frame > song->length) pullFrames(*song, nullptr, frame - song->length);
        return VT_OK;
    });
}

VT_API int32_t vt_song_position(const vt_song* handle) {
    return run_call([&]() -> int32_t {
        const OpenSong* song = find_open_song(handle);
        if (!song) return fail(VT_ERROR_ARGUMENT, "vt_song_position: no such song is open.");
        return song->position;
    });
}

}  // extern "C"
