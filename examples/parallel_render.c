/*
 * parallel_render [-j N] OUTDIR SONG.mid...
 *
 * Renders each song to OUTDIR/<name>.wav (its file name without the folder and the last
 * extension), a 16-bit stereo RIFF WAVE file at 44100 Hz with the default instrument set and
 * the engine's default settings, the same file as `veltrona -Ow -o` (OUTDIR is made when it
 * is missing). N threads (default: one
 * per processor) take the songs one after another; each song gets a synth and a song of its
 * own, so the threads never wait for one another. Build it with
 *
 *     cc parallel_render.c $(pkg-config --cflags --libs veltrona) -pthread -o parallel_render
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <veltrona/veltrona.h>

#define RATE 44100
#define CHANNELS 2
#define BYTES_PER_FRAME (CHANNELS * 2)
#define BUFFER_FRAMES 4096

/* What the threads share: the songs, the next one to take, and whether any failed. */
struct work {
    const char* out_dir;
    char** songs;
    int song_count;
    pthread_mutex_t lock; /* guards next and failures */
    int next;
    int failures;
};

/* Little-endian fields of `count` bytes, whatever the machine's order. */
static void put_le(unsigned char* at, uint32_t value, int count) {
    int i;
    for (i = 0; i < count; ++i) at[i] = (unsigned char)((value >> (8 * i)) & 0xFF);
}

/* The 44-byte header of a PCM WAVE file holding `data_bytes` bytes of samples. */
static void make_wave_header(unsigned char header[44], uint32_t data_bytes) {
    memcpy(header, "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22);
    put_le(header + 4, 36 + data_bytes, 4);
    put_le(header + 22, CHANNELS, 2);
    put_le(header + 24, RATE, 4);
    put_le(header + 28, RATE * BYTES_PER_FRAME, 4);
    put_le(header + 32, BYTES_PER_FRAME, 2);
    put_le(header + 34, 16, 2);
    memcpy(header + 36, "data", 4);
    put_le(header + 40, data_bytes, 4);
}

/* OUTDIR/<name>.wav for a song's path, malloc'ed; NULL when memory runs out. */
static char* output_path(const char* out_dir, const char* song) {
    const char* name = strrchr(song, '/');
    const char* dot;
    size_t length;
    char* path;
    name = name ? name + 1 : song;
    dot = strrchr(name, '.');
    length = dot && dot != name ? (size_t)(dot - name) : strlen(name);
    path = malloc(strlen(out_dir) + length + 6);
    if (path) sprintf(path, "%s/%.*s.wav", out_dir, (int)length, name);
    return path;
}

/* Renders one song into `path`; 0, or -1 after a failure it has reported. Everything here
 * belongs to the calling thread: the synth, the song and the buffers. */
static int render_song(const char* song_path, const char* path) {
    int16_t frames[BUFFER_FRAMES * CHANNELS];
    unsigned char bytes[BUFFER_FRAMES * BYTES_PER_FRAME];
    unsigned char header[44];
    vt_synth* synth;
    vt_song* song;
    FILE* out;
    uint32_t data_bytes = 0;
    int32_t count;
    int failed = 0;

    /* The error text belongs to the thread that made the call, so it is read here. */
    if (vt_start(NULL, NULL, &synth) != VT_OK) {
        fprintf(stderr, "parallel_render: %s\n", vt_error_text());
        return -1;
    }
    if (vt_song_open_file(synth, song_path, &song) != VT_OK) {
        fprintf(stderr, "parallel_render: %s\n", vt_error_text());
        vt_end(synth);
        return -1;
    }
    out = fopen(path, "wb");
    if (!out) {
        perror(path);
        vt_end(synth);
        return -1;
    }
    make_wave_header(header, 0); /* written again with the length at the end */
    failed = fwrite(header, 1, 44, out) != 44;
    while (!failed && (count = vt_render(song, frames, BUFFER_FRAMES)) > 0) {
        int32_t i;
        for (i = 0; i < count * CHANNELS; ++i) put_le(bytes + 2 * i, (uint16_t)frames[i], 2);
        failed = fwrite(bytes, BYTES_PER_FRAME, (size_t)count, out) != (size_t)count;
        data_bytes += (uint32_t)count * BYTES_PER_FRAME;
    }
    if (!failed && count < 0) {
        fprintf(stderr, "parallel_render: %s: %s\n", song_path, vt_error_text());
        failed = 1;
    } else if (!failed) {
        make_wave_header(header, data_bytes);
        failed = fseek(out, 0, SEEK_SET) != 0 || fwrite(header, 1, 44, out) != 44;
        if (failed) perror(path);
    } else {
        perror(path);
    }
    if (fclose(out) != 0 && !failed) {
        perror(path);
        failed = 1;
    }
    vt_end(synth); /* closes the song too */
    return failed ? -1 : 0;
}

/* A thread: takes the next song until none is left. */
static void* render_songs(void* argument) {
    struct work* work = argument;
    for (;;) {
        int index;
        char* path;
        int failed;
        pthread_mutex_lock(&work->lock);
        index = work->next < work->song_count ? work->next++ : -1;
        pthread_mutex_unlock(&work->lock);
        if (index < 0) return NULL;
        path = output_path(work->out_dir, work->songs[index]);
        failed = !path || render_song(work->songs[index], path) != 0;
        if (!path) fprintf(stderr, "parallel_render: out of memory\n");
        free(path);
        if (failed) {
            pthread_mutex_lock(&work->lock);
            ++work->failures;
            pthread_mutex_unlock(&work->lock);
        }
    }
}

static int usage(void) {
    fprintf(stderr, "usage: parallel_render [-j N] OUTDIR SONG.mid...\n");
    return 2;
}

int main(int argc, char** argv) {
    struct work work;
    pthread_t* threads;
    long thread_count = sysconf(_SC_NPROCESSORS_ONLN);
    long started;
    int option;

    while ((option = getopt(argc, argv, "j:")) != -1) {
        char* end;
        if (option != 'j') return usage();
        thread_count = strtol(optarg, &end, 10);
        if (*end != '\0' || thread_count < 1 || thread_count > 1024) {
            fprintf(stderr, "parallel_render: -j wants a number of threads from 1 to 1024\n");
            return 2;
        }
    }
    if (argc - optind < 2) return usage();
    if (thread_count < 1) thread_count = 1;

    work.out_dir = argv[optind];
    if (mkdir(work.out_dir, 0777) != 0 && errno != EEXIST) {
        perror(work.out_dir);
        return 1;
    }
    work.songs = argv + optind + 1;
    work.song_count = argc - optind - 1;
    work.next = 0;
    work.failures = 0;
    pthread_mutex_init(&work.lock, NULL);
    if (thread_count > work.song_count) thread_count = work.song_count;

    threads = malloc(sizeof *threads * (size_t)thread_count);
    if (!threads) {
        fprintf(stderr, "parallel_render: out of memory\n");
        return 1;
    }
    for (started = 0; started < thread_count; ++started)
        if (pthread_create(&threads[started], NULL, render_songs, &work) != 0) break;
    if (started == 0) render_songs(&work); /* no thread could start: this one does the work */
    while (started > 0) pthread_join(threads[--started], NULL);
    free(threads);
    pthread_mutex_destroy(&work.lock);
    return work.failures > 0 ? 1 : 0;
}
