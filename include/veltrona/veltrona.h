/*
 * libveltrona: the Veltrona MIDI synthesizer as a C library.
 *
 * Veltrona renders Standard MIDI Files (formats 0, 1 and 2) with the instruments of GF1 patch
 * files, mapped by a configuration file. The library loads a configuration once, opens songs
 * from files or from memory, and renders them on demand into the caller's buffers, at the
 * caller's pace: it starts no thread, calls nothing back, allocates nothing while rendering,
 * writes nothing to standard output or standard error, and never ends the process.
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
 * What the engine's process-wide state means for a program
 * --------------------------------------------------------
 * The engine keeps its settings, instruments, voices and song position in one set of
 * process-wide records. Hence:
 *  - One engine per process: vt_start succeeds once; a second vt_start before vt_end fails
 *    with VT_ERROR_STATE.
 *  - One configuration per process: the tone banks and drum sets a configuration fills, and
 *    the directories it adds to the search path, stay for the life of the process. After
 *    vt_end, a later vt_start must name the same configuration (NULL again, if the first one
 *    was the default set) and does not read it again; another one fails with
 *    VT_ERROR_STATE. A configuration that could not be opened at all does not count.
 *  - Any number of songs may be open at once, but the engine plays one at a time: the first
 *    song that vt_render or vt_seek is called for becomes the playing song, and stays it
 *    until it is closed. Rendering or seeking another song meanwhile fails with
 *    VT_ERROR_STATE. Opening, closing and the song's information work for any song at any
 *    time.
 *  - Songs are read as the engine's reader reads them: its running status and its
 *    registered-parameter registers carry over from one song read to the next in the process
 *    (a well-formed file never depends on them).
 *  - Every call takes one process-wide lock, so calls from several threads are served one
 *    after the other; song handles may be used from any thread.
 *
 * Errors
 * ------
 * Calls return VT_OK (0) or a negative VT_ERROR_ code (vt_render: a frame count, or a
 * negative code). vt_error_text gives the text of the last failure on the calling thread:
 * the engine's own report where it made one ("song.mid: Not a MIDI file!"). A request beyond
 * the engine's allocation limit (2 MiB), or memory running out, fails the call with
 * VT_ERROR_MEMORY and leaves the library usable; what the engine had allocated for that call
 * may stay allocated. Handles passed after they were closed (or after vt_end) are recognised
 * and refused with VT_ERROR_ARGUMENT.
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

#define VT_VERSION_MAJOR 0
#define VT_VERSION_MINOR 1
#define VT_VERSION_PATCH 0

/* Results. */
#define VT_OK 0
#define VT_ERROR_ARGUMENT (-1)      /* a null pointer, an unknown handle, a value out of range */
#define VT_ERROR_STATE (-2)         /* not allowed now (see the rules above) */
#define VT_ERROR_CONFIGURATION (-3) /* the configuration is missing or in error */
#define VT_ERROR_FILE (-4)          /* a song file could not be opened */
#define VT_ERROR_SONG (-5)          /* not a MIDI file, or one the reader cannot read */
#define VT_ERROR_MEMORY (-6)        /* the allocation limit was passed or memory ran out */
#define VT_ERROR_INTERNAL (-7)      /* an unexpected failure inside the engine */

/* Sample formats of the rendered frames: interleaved, left before right in stereo. */
#define VT_FORMAT_S16 1 /* signed 16-bit integers of the machine's byte order */
#define VT_FORMAT_F32 2 /* 32-bit floats, full scale -1.0 to 1.0 (a limiter keeps them within) */

/* Engine settings: vt_default_settings fills in the engine's defaults. */
typedef struct vt_settings {
    int32_t rate;            /* sampling rate, 100 to 45000 Hz; default 44100 */
    int32_t format;          /* VT_FORMAT_S16 (default) or VT_FORMAT_F32 */
    int32_t channels;        /* 2 (default) or 1 */
    int32_t voices;          /* notes sounding at once, 1 to 48; default 40 */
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
} vt_settings;

typedef struct vt_synth vt_synth; /* the started engine */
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

/* "0.1.0". */
VT_API const char* vt_version(void);

/* The engine's defaults, as listed in vt_settings. */
VT_API void vt_default_settings(vt_settings* settings);

/* Starts the engine: reads `configuration` (a file name, looked up as given and then along
 * the search path), or, for NULL, the default instrument set "kelvran.cfg" as the programs
 * find it (the current directory, then ../share/kelvran beside the library), and applies
 * `settings` (NULL: the defaults). On success *synth is the engine. */
VT_API int vt_start(const char* configuration, const vt_settings* settings, vt_synth** synth);

/* Closes every song still open, frees the instruments, and ends the engine. */
VT_API int vt_end(vt_synth* synth);

/* Opens a song from a file (looked up as given, then along the search path), or from
 * `size` bytes in memory (copied as needed: the bytes may be freed when the call returns).
 * Reads it and loads the instruments it needs. On success *song is the song. */
VT_API int vt_song_open_file(vt_synth* synth, const char* path, vt_song** song);
VT_API int vt_song_open_memory(vt_synth* synth, const void* bytes, size_t size, vt_song** song);

/* Frees the song; its handle is gone. */
VT_API int vt_song_close(vt_song* song);

/* Renders the next frames of the song into `buffer`, which holds `frames` frames of the
 * format and channels given at the start (suitably aligned for its sample type). Returns
 * the frames written: `frames`, fewer at the end of the song, 0 once it has ended; or a
 * negative VT_ERROR_ code. */
VT_API int32_t vt_render(vt_song* song, void* buffer, int32_t frames);

/* Moves to `frame` (0 to total_frames) with the engine's own seek: the voices stop, the
 * controllers and programs are set again from the song's events up to there, and the last
 * event before it plays again. Inside the two-second tail nothing sounds after a seek. */
VT_API int vt_seek(vt_song* song, int32_t frame);

/* The frame the next vt_render starts at, or a negative VT_ERROR_ code. */
VT_API int32_t vt_song_position(const vt_song* song);

VT_API int vt_song_get_info(const vt_song* song, vt_song_info* info);

/* Text `index` (0 to text_count - 1) of the song's text events, in the order they come in
 * the file, each with its kind in front as the engine reports it ("Track name: Piano",
 * "Lyric: la"), bytes outside printable ASCII shown as '.'. NULL for another index. Valid
 * until the song is closed. */
VT_API const char* vt_song_text(const vt_song* song, int32_t index);

/* The text of the last failure on the calling thread ("" if none yet). */
VT_API const char* vt_error_text(void);

/* A short description of a result code. */
VT_API const char* vt_status_text(int status);

#ifdef __cplusplus
}
#endif

#endif /* VELTRONA_VELTRONA_H */
