// The FLAC file mode (letter f) and the Ogg Vorbis file mode (letter v), encoded by libsndfile.
// They take the format letters as the RIFF WAVE mode does (signed 16-bit or 8-bit samples, mono
// or stereo). Every byte the encoder produces goes through the file writer, so a file, standard
// output ("-") and a failed write behave as in the other file modes. FLAC keeps the samples
// exactly; on standard output its header cannot be completed and says the length is unknown.
#pragma once

#include <cstdint>

#include "output/file_writer.h"

typedef struct sf_private_tag SNDFILE;

class EncodedFileMode : public FileOutputMode {
public:
    // `format`: libsndfile's container and codec.
    EncodedFileMode(const char* description, char letter, const char* fileName, int format);
    int32_t open() override;
    void close() override;
    void write(int32_t* buffer, int32_t frames) override;

private:
    int format;
    SNDFILE* encoder = nullptr;
    // Samples of one block as libsndfile takes them: 16-bit values in the machine's order.
    int16_t samples[2 * 4096];
};

class FlacFileMode : public EncodedFileMode {
public:
    FlacFileMode();
};

class OggVorbisFileMode : public EncodedFileMode {
public:
    OggVorbisFileMode();
};
