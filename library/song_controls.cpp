// What a caller changes on a song while it plays: its gain, its channels' mutes and its loop.
#include <cmath>

#include "engine/playback/song_player.h"
#include "library/call_guard.h"
#include "library/library_objects.h"
#include "veltrona/veltrona.h"

namespace {

// Frames rendered ahead of the song's position and not yet given to the caller.
int32_t framesAhead(const LibrarySong& song) {
    return song.output.keptFrames() + song.player.mix.bufferedFrames;
}

}  // namespace

extern "C" {

VT_API int vt_song_set_gain(vt_song* handle, float gain) {
    return run_call([&]() -> int32_t {
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_song_set_gain", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        if (!(gain >= 0.0f && gain <= VT_GAIN_MAX))
            return fail(VT_ERROR_ARGUMENT, "vt_song_set_gain: the gain must be between 0 and %g.",
                        double(VT_GAIN_MAX));
        song->output.setGain(gain);
        return VT_OK;
    });
}

VT_API int vt_song_mute_channel(vt_song* handle, int32_t channel, int32_t muted) {
    return run_call([&]() -> int32_t {
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_song_mute_channel", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        if (channel < 0 || channel > 15)
            return fail(VT_ERROR_ARGUMENT, "vt_song_mute_channel: channel %d is not between 0 "
                        "and 15.", int(channel));
        muteChannel(song->player, int(channel), muted != 0);
        return VT_OK;
    });
}

VT_API int vt_song_set_loop(vt_song* handle, int32_t start, int32_t end) {
    return run_call([&]() -> int32_t {
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_song_set_loop", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        if (song->live)
            return fail(VT_ERROR_STATE, "vt_song_set_loop: a live song plays on from where it "
                        "is.");
        bool off = start == 0 && end == 0;
        if (!off && !(start >= 0 && start < end && end <= song->length))
            return fail(VT_ERROR_ARGUMENT, "vt_song_set_loop: the loop %d to %d is not inside "
                        "the song's %d frames.", int(start), int(end), int(song->length));
        SongPlayer& player = song->player;
        // The frames rendered ahead were rendered for the loop as it was: when they passed a
        // seam of that loop, or the new loop's end, they are rendered again from the position.
        int32_t position = song->position;
        int32_t rendered = player.songPosition;
        bool wrapped = rendered - framesAhead(*song) != position;
        bool passesNewEnd = !off && position < end && rendered > end;
        setLoop(player, start, end);
        if (wrapped || passesNewEnd) moveSong(*song, position);
        return VT_OK;
    });
}

}  // extern "C"
