#include "output/flac_ogg_file_modes.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "output/converters.h"

namespace {

// libsndfile's file operations, on the mode's descriptor. Writes go through the file writer,
// which repeats interrupted writes and reports a failure once. Standard output is never
// rewound, even when it is a file: the audio may follow other output there, or the file may
// only take appended bytes. Without seeking, the encoders leave their headers as first written.

sf_count_t fileLength(void* user) {
    struct stat status;
    const OutputMode& mode = *static_cast<EncodedFileMode*>(user);
    if (output_is_standard_output(mode) || fstat(mode.handle, &status) != 0 ||
        !S_ISREG(status.st_mode))
        return -1;
    return status.st_size;
}

sf_count_t seekFile(sf_count_t offset, int whence, void* user) {
    const OutputMode& mode = *static_cast<EncodedFileMode*>(user);
    if (output_is_standard_output(mode)) {
        errno = ESPIPE;
        return -1;
    }
    return ::lseek(mode.handle, off_t(offset), whence);
}

sf_count_t readFile(void* bytes, sf_count_t count, void* user) {
    ssize_t result = ::read(static_cast<EncodedFileMode*>(user)->handle, bytes, size_t(count));
    return result < 0 ? 0 : result;
}

sf_count_t writeFile(const void* bytes, sf_count_t count, void* user) {
    OutputMode& mode = *static_cast<EncodedFileMode*>(user);
    return sf_count_t(write_output_bytes(mode, bytes, size_t(count)));
}

sf_count_t tellFile(void* user) { return seekFile(0, SEEK_CUR, user); }

SF_VIRTUAL_IO fileOperations = {fileLength, seekFile, readFile, writeFile, tellFile};

}  // namespace

EncodedFileMode::EncodedFileMode(const char* description, char letter, const char* fileName,
                                 int format)
    : FileOutputMode(44100, EncodingSigned | Encoding16Bit, description, letter, fileName),
      format(format) {}

FlacFileMode::FlacFileMode() : EncodedFileMode("FLAC file", 'f', "output.flac", SF_FORMAT_FLAC) {}

OggVorbisFileMode::OggVorbisFileMode()
    : EncodedFileMode("Ogg Vorbis file", 'v', "output.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS) {}

int32_t EncodedFileMode::open() {
    encoding = linearPcmEncoding(encoding);
    if (open_output_file(*this) != 0) return -1;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = (encoding & EncodingMono) ? 1 : 2;
    info.format = format;
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        info.format |= (encoding & Encoding16Bit) ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_S8;
    encoder = sf_open_virtual(&fileOperations, SFM_WRITE, &info, this);
    if (!encoder) {
        report(0, "%s: %s", fileName.c_str(), sf_strerror(nullptr));
        close_output_file(*this);
        return -1;
    }
    return 0;
}

void EncodedFileMode::write(int32_t* buffer, int32_t frames) {
    constexpr int32_t SampleCapacity = sizeof samples / sizeof samples[0];
    // After a failed write the stream is broken for good; an encoder fed on regardless would
    // only grow (the Vorbis one starts its stream afresh, in new memory, at every block).
    if (!encoder || frames <= 0 || writeFailed) return;
    int32_t channels = (encoding & EncodingMono) ? 1 : 2;
    int32_t count = valuesPerBlock(*this, frames);
    toSigned16(buffer, count);
    // 8-bit samples are the top bytes of the 16-bit ones (both shifts round toward minus
    // infinity); FLAC stores them as 8-bit, Vorbis encodes what is left.
    int16_t keep = (encoding & Encoding16Bit) ? int16_t(-1) : int16_t(0xFF00);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    for (int32_t done = 0; done < count;) {
        int32_t part = count - done < SampleCapacity ? count - done : SampleCapacity;
        std::memcpy(samples, bytes + 2 * size_t(done), 2 * size_t(part));
        for (int32_t i = 0; i < part; ++i) {
            int16_t sample = samples[i];
            if constexpr (std::endian::native == std::endian::big)
                sample = int16_t(__builtin_bswap16(uint16_t(sample)));
            samples[i] = int16_t(sample & keep);
        }
        // A failed write is reported by the file writer, which sets writeFailed.
        sf_writef_short(encoder, samples, part / channels);
        done += part;
    }
}

void EncodedFileMode::close() {
    if (encoder) {
        sf_close(encoder);  // writes what the encoder still holds
        encoder = nullptr;
    }
    close_output_file(*this);
}
