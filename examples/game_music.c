/*
 * game_music [-t SECONDS] [-g GAIN] [-e EVERY] MUSIC.mid EFFECT.mid
 *
 * Plays MUSIC.mid on the sound card in a loop, as a game's background music, and every EVERY
 * seconds (default 2) starts EFFECT.mid over it at GAIN (default 0.5), for SECONDS seconds
 * (default 10), through an SDL2 audio callback. Both songs play on one synth, so they share its
 * instruments. Build it with
 *
 *     cc game_music.c $(pkg-config --cflags --libs veltrona sdl2) -o game_music
 *
 * What a game does with the library, shown here:
 *  - songs are opened (which reads them and loads their instruments) and closed on the main
 *    thread only, never in the audio callback;
 *  - the callback only renders: vt_render allocates nothing and never waits for an open on
 *    another thread, so a song can be opened while the music plays;
 *  - a new song reaches the callback through a pointer that the main thread changes with the
 *    audio device locked, so that the callback never sees a song half handed over.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>
#include <veltrona/veltrona.h>

#define RATE 44100
#define CHANNELS 2
#define DEVICE_FRAMES 1024

/* What the callback plays: the music and, while it lasts, the effect. Changed by the main
 * thread with the audio device locked only. */
static vt_song* music;
static vt_song* effect;
static int effect_ended; /* the effect has played to its end: the main thread may close it */
static long frames_played;

/* The effect's frames before they are added to the music's. */
static float effect_frames[DEVICE_FRAMES * CHANNELS];

static void SDLCALL play(void* unused, Uint8* stream, int bytes) {
    float* out = (float*)stream;
    int32_t wanted = bytes / (int)(sizeof(float) * CHANNELS);
    int32_t done = 0;
    (void)unused;
    /* The music loops, so it fills the whole buffer; anything short is silence. */
    while (done < wanted) {
        int32_t count = wanted - done;
        if (count > DEVICE_FRAMES) count = DEVICE_FRAMES;
        count = vt_render(music, out + done * CHANNELS, count);
        if (count <= 0) break;
        done += count;
    }
    if (done < wanted) memset(out + done * CHANNELS, 0, (size_t)(wanted - done) * CHANNELS * 4);

    /* The effect's frames are added over them, at the gain it was given, and kept within full
     * scale. */
    if (effect && !effect_ended) {
        int32_t at = 0;
        while (at < wanted) {
            int32_t count = wanted - at, i;
            if (count > DEVICE_FRAMES) count = DEVICE_FRAMES;
            count = vt_render(effect, effect_frames, count);
            if (count <= 0) {
                effect_ended = 1;
                break;
            }
            for (i = 0; i < count * CHANNELS; ++i) {
                float sum = out[at * CHANNELS + i] + effect_frames[i];
                out[at * CHANNELS + i] = sum > 1.0f ? 1.0f : sum < -1.0f ? -1.0f : sum;
            }
            at += count;
        }
    }
    frames_played += wanted;
}

/* Opens a song on the main thread, or says why it could not. */
static vt_song* open_song(vt_synth* synth, const char* path) {
    vt_song* song;
    if (vt_song_open_file(synth, path, &song) != VT_OK) {
        fprintf(stderr, "game_music: %s\n", vt_error_text());
        return NULL;
    }
    return song;
}

static int usage(void) {
    fprintf(stderr, "usage: game_music [-t SECONDS] [-g GAIN] [-e EVERY] MUSIC.mid EFFECT.mid\n");
    return 2;
}

int main(int argc, char** argv) {
    double seconds = 10.0, every = 2.0;
    float gain = 0.5f;
    int argument = 1, effects_started = 0;
    vt_settings settings;
    vt_synth* synth;
    vt_song_info info;
    SDL_AudioSpec wanted, got;
    SDL_AudioDeviceID device;
    Uint32 start, next_effect;

    for (; argument + 1 < argc && argv[argument][0] == '-'; argument += 2) {
        double value = atof(argv[argument + 1]);
        if (strcmp(argv[argument], "-t") == 0 && value > 0)
            seconds = value;
        else if (strcmp(argv[argument], "-g") == 0 && value >= 0 && value <= VT_GAIN_MAX)
            gain = (float)value;
        else if (strcmp(argv[argument], "-e") == 0 && value > 0)
            every = value;
        else
            return usage();
    }
    if (argc - argument != 2) return usage();

    /* Float frames, which the callback can add without overflowing. */
    vt_default_settings(&settings);
    settings.rate = RATE;
    settings.format = VT_FORMAT_F32;
    settings.channels = CHANNELS;
    if (vt_start(NULL, &settings, &synth) != VT_OK) {
        fprintf(stderr, "game_music: %s\n", vt_error_text());
        return 1;
    }
    music = open_song(synth, argv[argument]);
    if (!music) {
        vt_end(synth);
        return 1;
    }
    /* The music loops on the file's own timeline, from its first tick to its End of Track, as
     * a composer times a loop. */
    if (vt_song_set_timeline(music, VT_TIMELINE_FILE) != VT_OK ||
        vt_song_get_info(music, &info) != VT_OK ||
        (info.song_frames > 0 && vt_song_set_loop(music, 0, info.song_frames) != VT_OK)) {
        fprintf(stderr, "game_music: %s\n", vt_error_text());
        vt_end(synth);
        return 1;
    }

    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        fprintf(stderr, "game_music: %s\n", SDL_GetError());
        vt_end(synth);
        return 1;
    }
    SDL_zero(wanted);
    wanted.freq = RATE;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = CHANNELS;
    wanted.samples = DEVICE_FRAMES;
    wanted.callback = play;
    /* The device takes the songs' format as it is, or SDL converts it. */
    device = SDL_OpenAudioDevice(NULL, 0, &wanted, &got, 0);
    if (device == 0) {
        fprintf(stderr, "game_music: %s\n", SDL_GetError());
        SDL_Quit();
        vt_end(synth);
        return 1;
    }
    SDL_PauseAudioDevice(device, 0);

    start = SDL_GetTicks();
    next_effect = start;
    while (SDL_GetTicks() - start < (Uint32)(seconds * 1000)) {
        if (SDL_GetTicks() >= next_effect) {
            /* Opened here, while the callback goes on playing the music. */
            vt_song* fresh = open_song(synth, argv[argument + 1]);
            vt_song* old;
            if (fresh) vt_song_set_gain(fresh, gain);
            SDL_LockAudioDevice(device);
            old = effect;
            effect = fresh;
            effect_ended = 0;
            SDL_UnlockAudioDevice(device);
            if (old) vt_song_close(old);
            if (fresh) ++effects_started;
            next_effect += (Uint32)(every * 1000);
        }
        SDL_Delay(10);
    }

    SDL_CloseAudioDevice(device); /* the callback has returned for good */
    SDL_Quit();
    printf("game_music: %.1f seconds played, the effect started %d times\n",
           (double)frames_played / RATE, effects_started);
    vt_end(synth); /* closes the songs */
    return 0;
}
