/*
 * libveltrona: the Veltrona MIDI synthesizer as a C library.
 *
 * Veltrona renders Standard MIDI Files (formats 0, 1 and 2) with the instruments of GF1 patch
 * files, mapped by a configuration file. The library starts synths, each with a configuration
 * of its own, opens songs on them from files or from memory, and renders them on demand into
 * the caller's buffers, at the caller's pace, from any thread: it starts no thread, calls
 * nothing back, allocates nothing while rendering, writes nothing to standard output or
 * standard error, and never ends the process.
 *
 *     vt_synth* synth;
 *     vt_song* song;
 *     int16_t frames[4096 * 2];
 *     int32_t count;
 *     if (vt_start(NULL, NULL, &synth) != VT_OK) { puts(vt_error_text()); return 1; }
 *     if (vt_song_open_file(synth, "song.mid", &song) == VT_OK) {
 *         while ((count = vt_render(song, frames, 4096)) > 0)
 *             consume(frames, count);
 *         vt_song_close(song);
 *     }
 *     vt_end(synth);
 *
 * Build with: cc program.c $(pkg-config --cflags --libs veltrona)
 * or, in CMake: find_package(veltrona) and link veltrona::veltrona (veltrona::veltrona_static
 * for the static library).
 *
 * Synths, songs and threads
 * -------------------------
 * Each vt_start makes a synth of its own, with its own configuration and settings; any number
 * of synths may run at once, and a configuration that failed leaves nothing behind. Any number
 * of songs may be open on a synth; each song is read with its own copy of the reader's state
 * (nothing carries from one song to the next) and renders on its own, from its own position.
 *  - Any call may come from any thread. Calls on different songs (and on different synths) run
 *    at the same time without waiting for one another: each song has a lock of its own, taken
 *    by the calls on that song only, so calls on one song from several threads are served one
 *    after the other.
 *  - Opening a song reads it and loads the instruments it needs into its synth's set, which the
 *    synth's songs share: the opens of one synth load one after another (the synth's
 *    instrument lock). Rendering never loads and never takes that lock, so a render does not
 *    wait for an open, a close or a load on another thread.
 *  - A song plays the instruments its synth had loaded when it was opened: closing a song, or
 *    opening another, never frees or changes what a song plays. Instruments stay loaded in their
 *    synth until vt_end, and are freed when neither the synth nor a song holds them.
 *  - vt_end closes the synth's songs (waiting for a call on one of them to return) and ends
 *    the synth; opening a song on it meanwhile fails.
 *  - Handles may be passed between threads. A handle used after its song was closed (or its
 *    synth ended) is recognised and refused, also when another thread closed it.
 *  - The error text of a failure belongs to the thread that made the call.
 *
 * Errors
 * ------
 * Calls return VT_OK (0) or a negative VT_ERROR_ code (vt_render: a frame count, or a
 * negative code). vt_error_text gives the text of the last failure on the calling thread:
 * the engine's own report where it made one ("song.mid: Not a MIDI file!"). A request beyond
 * the engine's allocation limit (2 MiB), or memory running out, fails the call with
 * VT_ERROR_MEMORY and leaves the library usable. Handles passed after they were closed (or
 * after vt_end) are recognised and refused with VT_ERROR_ARGUMENT. A call that fails writes
 * nothing into the places it was given for its results (vt_start's synth, a song's handle).
 */
#ifndef VELTRONA_VELTRONA_H
#define VELTRONA_VELTRONA_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define VT_API __attribute__((visibility("default")))
#else
#define VT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; vt_version_number gives the library's, which may be newer. A
 * program built with this header runs with any library of the same major and minor version
 * (a major version of 0 counts the minor one as major), whose file name ends in
 * ".so.MAJOR.MINOR" while the major version is 0. */
#define VT_VERSION_MAJOR 0
#define VT_VERSION_MINOR 2
#define VT_VERSION_PATCH 0
#define VT_VERSION_NUMBER(major, minor, patch) ((major) * 10000 + (minor) * 100 + (patch))
#define VT_VERSION VT_VERSION_NUMBER(VT_VERSION_MAJOR, VT_VERSION_MINOR, VT_VERSION_PATCH)

/* Results. */
#define VT_OK 0
#define VT_ERROR_ARGUMENT (-1)      /* a null pointer, an unknown handle, a value out of range */
#define VT_ERROR_STATE (-2)         /* not allowed now */
#define VT_ERROR_CONFIGURATION (-3) /* the configuration is missing or in error */
#define VT_ERROR_FILE (-4)          /* a song file could not be opened */
#define VT_ERROR_SONG (-5)          /* not a MIDI file, or one the reader cannot read */
#define VT_ERROR_MEMORY (-6)        /* the allocation limit was passed or memory ran out */
#define VT_ERROR_INTERNAL (-7)      /* an unexpected failure inside the engine */

/* Sample formats of the rendered frames: interleaved, left before right in stereo. */
#define VT_FORMAT_S16 1 /* signed 16-bit integers of the machine's byte order */
#define VT_FORMAT_F32 2 /* 32-bit floats, full scale -1.0 to 1.0 (a limiter keeps them within) */

/* Settings of a synth: vt_default_settings fills in the defaults. Later versions may add
 * fields at the end; `size` tells the library which ones the caller knows (the others keep
 * their defaults), so that a program built with an older header keeps working. */
typedef struct vt_settings {
    size_t size;             /* sizeof(vt_settings) as the caller knows it; vt_default_settings
                                sets it */
    int32_t rate;            /* sampling rate, 100 to 192000 Hz; default 44100 */
    int32_t format;          /* VT_FORMAT_S16 (default) or VT_FORMAT_F32 */
    int32_t channels;        /* 2 (default) or 1 */
    int32_t voices;          /* notes sounding at once, 1 to 512; default 256 */
    int32_t amplification;   /* master volume in percent, 1 to 800; default 70 (a limiter keeps
                                the output below full scale) */
    int32_t control_ratio;   /* frames per envelope update, 1 to 255; 0 (default): rate / 2000 */
    uint32_t drum_channels;  /* bit n set: MIDI channel n + 1 plays drums; default 0x8200 */
    uint32_t quiet_channels; /* bit n set: MIDI channel n + 1 is ignored; default 0 */
    int32_t default_program; /* program a melodic channel starts with, 0 to 127; default 0 */
    int32_t fast_decay;      /* 1 (default): notes released fade out faster; 0: as recorded */
    int32_t fast_panning;    /* accepted, 0 or 1: pan changes always move sounding notes */
    /* A patch file that plays every program, or NULL (default; the configuration may name
     * one with its "default" line). vt_start fails if it cannot be loaded. */
    const char* default_patch;
    /* NULL, or a NULL-terminated list of directories to search for the configuration, the
     * patches and songs, the last one first (as the programs' -L option). */
    const char* const* search_directories;
    int32_t effects;      /* 1 (default): the reverberation and chorus that songs send to
                             (controllers 91 and 93); 0: off, as the programs' -E option */
    int32_t reverb_level; /* the reverberation's level in percent of its normal one, 0 to
                             400; default 100 (the programs' -R option) */
    /* The folder that holds the default instrument set "kelvran.cfg", for a host that installs
     * it somewhere of its own; NULL (default): the installation's (see vt_start). Only a start
     * without a configuration reads it. */
    const char* data_directory;
} vt_settings;

typedef struct vt_synth vt_synth; /* a started synth */
typedef struct vt_song vt_song;   /* an open song */

typedef struct vt_song_info {
    int32_t song_frames;         /* frames up to the song's end */
    int32_t total_frames;        /* frames vt_render gives from the start: the song and a
                                    two-second tail in which the last notes fade out */
    int32_t event_count;         /* events the engine plays, its end record included */
    int32_t text_count;          /* texts of the song, see vt_song_text */
    int32_t missing_instruments; /* instruments the song needs that could not be loaded (their
                                    notes are silent) */
} vt_song_info;

/* The library's version: "0.2.0", and VT_VERSION_NUMBER of its parts (200). */
VT_API const char* vt_version(void);
VT_API int vt_version_number(void);

/* Writes the defaults, as listed in vt_settings, into the first `size` bytes of `settings`
 * (size is the caller's sizeof(vt_settings); at least that of version 0.2), and `size` into
 * its size field. vt_default_settings passes the size for the caller. */
VT_API int vt_fill_default_settings(vt_settings* settings, size_t size);
static inline void vt_default_settings(vt_settings* settings) {
    vt_fill_default_settings(settings, sizeof *settings);
}

/* Starts a synth: reads `configuration` (a file name, looked up as given and then along the
 * synth's search path), or, for NULL, the default instrument set "kelvran.cfg": in the
 * settings' data_directory when it is set; otherwise in ../share/kelvran beside the shared
 * library (for the static library, beside the program that linked it), then in the share
 * folder of the prefix the library was built for; then along search_directories. Where it
 * is found nowhere, the error text lists every folder tried. Then it applies
 * `settings` (NULL: the defaults; else its size field must be set, see vt_settings; a size
 * larger than this version's is taken when the fields this version does not know are all
 * zero). On success *synth is the synth. */
VT_API int vt_start(const char* configuration, const vt_settings* settings, vt_synth** synth);

/* Closes every song of the synth still open, frees its instruments, and ends it. */
VT_API int vt_end(vt_synth* synth);

/* Opens a song from a file (looked up as given, then along the synth's search path), or from
 * `size` bytes in memory (copied as needed: the bytes may be freed when the call returns).
 * Reads it and loads the instruments it needs into the synth. On success *song is the song. */
VT_API int vt_song_open_file(vt_synth* synth, const char* path, vt_song** song);
VT_API int vt_song_open_memory(vt_synth* synth, const void* bytes, size_t size, vt_song** song);

/* Opens a live song: a song without a file, which plays the MIDI messages sent to it with
 * vt_song_send, for hosts that make music as they go or take it from a keyboard. It loads
 * every instrument the synth's configuration names (rendering never loads one), then renders
 * with vt_render (silence until messages come) and takes vt_song_set_gain,
 * vt_song_mute_channel, vt_song_position, vt_song_get_info (song_frames: the frames it can
 * play, about 13 hours at 44100 Hz; no events or texts) and vt_song_close as a file's song
 * does; vt_seek, vt_song_set_loop and vt_song_set_timeline refuse it with VT_ERROR_STATE. On
 * success *song is the song. */
VT_API int vt_song_open_live(vt_synth* synth, vt_song** song);

/* Sends `size` bytes of MIDI messages to a live song, to play `frame_offset` (0 or more)
 * frames after the first frame the next vt_render gives, delayed by the song's latency (see
 * vt_song_latency): they sound from frame vt_song_position() + latency + frame_offset on, in
 * the order sent, exactly as the same messages at that frame of a MIDI file would. The bytes
 * hold whole messages, one or more, with running status if wanted (it carries on from one call
 * to the next): note-off and note-on, key pressure, controllers (those the engine acts on, and
 * the registered parameters of pitch bend range and tuning), program change, channel pressure,
 * pitch bend, and system exclusive messages from 0xF0 to their 0xF7 (the GM, GS and XG resets
 * and the master volume act; others are passed over, as are the system common and real-time
 * messages). Bytes that are not whole messages are refused and nothing of them plays. Up to
 * 8192 events wait to be played; beyond, VT_ERROR_STATE. */
VT_API int vt_song_send(vt_song* song, int32_t frame_offset, const void* bytes, size_t size);

/* The latency of a live song in frames: a render produces frames ahead of the position, one
 * block (4096) and the limiter's look-ahead (about 1.5 ms) at most, and a message always plays
 * after them. 0 for a song of a file, whose events are known in advance. Or a negative
 * VT_ERROR_ code. */
VT_API int32_t vt_song_latency(const vt_song* song);

/* Frees the song; its handle is gone. */
VT_API int vt_song_close(vt_song* song);

/* Renders the next frames of the song into `buffer`, which holds `frames` frames of the
 * format and channels given at its synth's start (suitably aligned for its sample type). Returns
 * the frames written: `frames`, fewer at the end of the song, 0 once it has ended; or a
 * negative VT_ERROR_ code. */
VT_API int32_t vt_render(vt_song* song, void* buffer, int32_t frames);

/* Moves to `frame` (0 to total_frames) with the engine's own seek: the voices stop, the
 * controllers and programs are set again from the song's events up to there, and the last
 * event before it plays again. Inside the two-second tail nothing sounds after a seek. */
VT_API int vt_seek(vt_song* song, int32_t frame);

/* The frame the next vt_render starts at, or a negative VT_ERROR_ code. */
VT_API int32_t vt_song_position(const vt_song* song);

/* Changes while a song plays
 * --------------------------
 * A render produces its frames one block (4096 frames) ahead of the song's position at most.
 * The gain applies from the next frame vt_render gives; a mute, from the frames not yet
 * rendered (at most a block after the position). */

/* Multiplies the song's samples by `gain` (0 to VT_GAIN_MAX; 1, the default, leaves them as
 * rendered) before they are converted to the synth's format, which clips them at full scale:
 * for mixing songs, or fading one out. */
#define VT_GAIN_MAX 16.0f
VT_API int vt_song_set_gain(vt_song* song, float gain);

/* Mutes (muted != 0) or unmutes MIDI channel `channel` (0 to 15) of the song: the channel's
 * sounding notes stop at once and its note-ons are dropped while it is muted; its controllers
 * and programs still follow the song, so that the notes after an unmute sound as they would
 * have. */
VT_API int vt_song_mute_channel(vt_song* song, int32_t channel, int32_t muted);

/* Loops the song: from now on, whenever it plays up to frame `end` it goes on from frame
 * `start` within the same render, without a gap. The notes sounding at the seam fade out as at
 * their note-off over the frames after it, and the channels take the controllers and programs
 * the song gives them up to `start` (notes begun before `start` do not sound again).
 * 0 <= start < end <= song_frames; (0, song_frames) loops the whole song, (0, 0) ends the loop.
 * vt_song_position then stays inside the loop. A seek to `end` or past it plays on to the
 * song's end. Frames already rendered past the position for the loop as it was are rendered
 * again, from the position, as after vt_seek (its sounding notes stop): set the loop before
 * rendering, or before the song nears its end, to keep every note. */
VT_API int vt_song_set_loop(vt_song* song, int32_t start, int32_t end);

/* Timelines of a song: where its frame 0 and its end are. */
#define VT_TIMELINE_PLAYER 0 /* as the programs play it (the default): from the first note-on
                                to the last event */
#define VT_TIMELINE_FILE 1   /* the file's own: from tick 0 to its last End of Track, for stems
                                that must line up and loops timed as the music is */

/* Puts the song on `timeline` and back at its frame 0, without a loop; its gain and mutes
 * stay. vt_song_get_info then gives its frames on that timeline (total_frames still adds the
 * two-second tail in which the last notes fade out). */
VT_API int vt_song_set_timeline(vt_song* song, int32_t timeline);

VT_API int vt_song_get_info(const vt_song* song, vt_song_info* info);

/* Text `index` (0 to text_count - 1) of the song's text events, in the order they come in
 * the file, each with its kind in front as the engine reports it ("Track name: Piano",
 * "Lyric: la"), bytes outside printable ASCII shown as '.', for showing as they are (see
 * vt_song_get_text for the bytes as stored). NULL for another index. Valid until the song is
 * closed. */
VT_API const char* vt_song_text(const vt_song* song, int32_t index);

/* Kinds of texts: the type of the file's text meta event (1 to 15; those not named here are
 * other text events). */
#define VT_TEXT_GENERAL 1
#define VT_TEXT_COPYRIGHT 2
#define VT_TEXT_TRACK_NAME 3
#define VT_TEXT_INSTRUMENT 4
#define VT_TEXT_LYRIC 5
#define VT_TEXT_MARKER 6
#define VT_TEXT_CUE_POINT 7

/* A text of the song as the file stores it. Later versions may add fields at the end: set
 * `size` to sizeof(vt_song_text_info) before the call; the fields after the caller's size are
 * left alone. */
typedef struct vt_song_text_info {
    size_t size;       /* sizeof(vt_song_text_info) as the caller knows it */
    int32_t frame;     /* where the text falls on the song's timeline (0 for texts before its
                          start, such as the track names of the programs' timeline) */
    int32_t kind;      /* VT_TEXT_..., the meta event's type */
    const char* bytes; /* the bytes as stored, any of them (UTF-8 passes through, NULs too),
                          followed by a NUL that `length` leaves out; valid until the song is
                          closed (a change of timeline moves only `frame`) */
    size_t length;     /* bytes of the text */
} vt_song_text_info;

/* Text `index` (0 to text_count - 1, the same order as vt_song_text's) with its frame, kind and
 * bytes. */
VT_API int vt_song_get_text(const vt_song* song, int32_t index, vt_song_text_info* info);

/* The text of the last failure on the calling thread ("" if none yet). */
VT_API const char* vt_error_text(void);

/* A short description of a result code. */
VT_API const char* vt_status_text(int status);

#ifdef __cplusplus
}
#endif

#endif /* VELTRONA_VELTRONA_H */
