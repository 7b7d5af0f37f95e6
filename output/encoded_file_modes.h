// The file modes encoded by libsndfile: FLAC (letter f), Ogg Vorbis (v), AIFF (a), AU (u),
// CAF (c), Wave64 (W) and RF64 (R). They take the format letters as the RIFF WAVE mode does
// (signed 16-bit or 8-bit samples, mono or stereo). Every byte the encoder produces goes
// through the file writer, so a file, standard output ("-") and a failed write behave as in the
// other file modes. FLAC and the PCM formats keep the samples exactly. On standard output the
// headers cannot be completed: FLAC and Ogg streams need nothing more, the others say their
// length is unknown or give the length they had when they began.
#pragma once

#include <cstdint>

#include "output/file_writer.h"

typedef struct sf_private_tag SNDFILE;
struct SndfileFunctions;

// The FLAC compression level a FLAC file is written at unless --flac-level says otherwise
// (0, fastest, to 8, smallest; README explains the choice).
constexpr int32_t DefaultFlacLevel = 2;

// One format of libsndfile as an output mode.
struct EncodedFormat {
    const char* description;
    char letter;
    const char* fileName;  // the mode's default output file
    const char* endings;   // file name endings that ask for it, the mode's own first
    int format;            // libsndfile's container and codec (no sample width)
    int64_t sampleByteLimit;  // the most sample bytes a file holds (32-bit size fields)
    // The header written at the start describes a stream of unknown length well enough for
    // decoders (FLAC, Ogg, AU). The others need their header completed at the end: on an
    // output that cannot be rewound they are encoded into an unnamed temporary file first.
    bool streamable;
};

// Every format in the order -O searches them (after the sound card, RIFF WAVE and raw).
extern const EncodedFormat EncodedFormats[];
constexpr int EncodedFormatCount = 7;

class EncodedFileMode : public FileOutputMode {
public:
    explicit EncodedFileMode(const EncodedFormat& format);
    int32_t open() override;
    void close() override;
    void write(int32_t* buffer, int32_t frames) override;

    // The output cannot be rewound (standard output, a pipe, a device): libsndfile sees a file
    // whose bytes, once sent, stay as they are (encoded_file_modes.cpp).
    bool streamed = false;
    int64_t streamPosition = 0;  // where libsndfile writes next, in a streamed output
    int64_t streamEnd = 0;       // bytes sent to a streamed output
    // The output's descriptor while the encoder writes to an unnamed temporary file (held in
    // `handle`) that is copied there at the close; -1 otherwise.
    int bufferedOutput = -1;
    // The compression level of a FLAC file, 0 to 8; the other formats ignore it.
    int32_t flacLevel = DefaultFlacLevel;

private:
    const EncodedFormat& format_;
    const SndfileFunctions* sf = nullptr;  // libsndfile, loaded by the first open
    SNDFILE* encoder = nullptr;
    int64_t sampleBytes = 0;  // sample bytes handed to the encoder since the open
    // Samples of one block as libsndfile takes them: 16-bit values in the machine's order.
    int16_t samples[2 * 4096];
};
