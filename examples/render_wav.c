/*
 * render_wav SONG.mid OUT.wav
 *
 * Renders a MIDI file to a 16-bit stereo RIFF WAVE file at 44100 Hz through libveltrona,
 * with the default instrument set and the engine's default settings. Build it with
 *
 *     cc render_wav.c $(pkg-config --cflags --libs veltrona) -o render_wav
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <veltrona/veltrona.h>

#define RATE 44100
#define CHANNELS 2
#define BUFFER_FRAMES 4096

static void put16(unsigned char* at, uint32_t value) {
    at[0] = (unsigned char)(value & 0xFF);
    at[1] = (unsigned char)((value >> 8) & 0xFF);
}

static void put32(unsigned char* at, uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

/* The 44-byte header of a PCM WAVE file holding `data_bytes` bytes of samples. */
static void wave_header(unsigned char header[44], uint32_t data_bytes) {
    memcpy(header, "RIFF", 4);
    put32(header + 4, 36 + data_bytes);
    memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1); /* PCM */
    put16(header + 22, CHANNELS);
    put32(header + 24, RATE);
    put32(header + 28, RATE * CHANNELS * 2);
    put16(header + 32, CHANNELS * 2);
    put16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    put32(header + 40, data_bytes);
}

/* Renders the whole song into `out`, after room for the header; returns the data bytes, or
 * -1 after a failure it has reported. */
static long render_song(vt_song* song, FILE* out) {
    static int16_t frames[BUFFER_FRAMES * CHANNELS];
    static unsigned char bytes[BUFFER_FRAMES * CHANNELS * 2];
    long data_bytes = 0;
    int32_t count;
    while ((count = vt_render(song, frames, BUFFER_FRAMES)) > 0) {
        int32_t i;
        /* WAVE samples are little-endian whatever the machine's order. */
        for (i = 0; i < count * CHANNELS; ++i) put16(bytes + 2 * i, (uint16_t)frames[i]);
        if (fwrite(bytes, 2 * CHANNELS, (size_t)count, out) != (size_t)count) {
            perror("render_wav: write");
            return -1;
        }
        data_bytes += 2L * CHANNELS * count;
    }
    if (count < 0) {
        fprintf(stderr, "render_wav: %s\n", vt_error_text());
        return -1;
    }
    return data_bytes;
}

int main(int argc, char** argv) {
    vt_synth* synth;
    vt_song* song;
    FILE* out;
    unsigned char header[44];
    long data_bytes;

    if (argc != 3) {
        fprintf(stderr, "usage: render_wav SONG.mid OUT.wav\n");
        return 2;
    }
    if (vt_start(NULL, NULL, &synth) != VT_OK) {
        fprintf(stderr, "render_wav: %s\n", vt_error_text());
        return 1;
    }
    if (vt_song_open_file(synth, argv[1], &song) != VT_OK) {
        fprintf(stderr, "render_wav: %s\n", vt_error_text());
        vt_end(synth);
        return 1;
    }
    out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        vt_end(synth);
        return 1;
    }

    wave_header(header, 0);
    data_bytes = fwrite(header, 1, sizeof header, out) == sizeof header
                     ? render_song(song, out)
                     : -1;
    if (data_bytes >= 0) {
        /* Now that the length is known, the header again. */
        wave_header(header, (uint32_t)data_bytes);
        if (fseek(out, 0, SEEK_SET) != 0 || fwrite(header, 1, sizeof header, out) != sizeof header)
            data_bytes = -1;
    }
    if (fclose(out) != 0) data_bytes = -1;
    vt_song_close(song);
    vt_end(synth);
    if (data_bytes < 0) {
        fprintf(stderr, "render_wav: %s could not be written\n", argv[2]);
        return 1;
    }
    return 0;
}
