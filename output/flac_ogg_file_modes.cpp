// The FLAC file mode (`flacFileMode`, letter f) and the Ogg Vorbis file mode
// (`oggVorbisFileMode`, letter v), encoded by libsndfile. They take the format letters as the
// RIFF WAVE mode does (signed 16-bit or 8-bit samples, mono or stereo). Every byte the encoder
// produces goes through the file writer, so a file, standard output ("-") and a failed write
// behave as in the other file modes. FLAC keeps the samples exactly; on standard output its
// header cannot be completed and says the length is unknown.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "engine/control/control_interface.h"
#include "output/converters.h"
#include "output/file_writer.h"
#include "output/output_mode.h"

namespace {

// One encoded file mode: its record, the libsndfile container and codec, and the open encoder.
struct EncodedFile {
    OutputMode& mode;
    int format;
    SNDFILE* encoder = nullptr;
};

// libsndfile's file operations, on the mode's descriptor. Writes go through the file writer,
// which repeats interrupted writes and reports a failure once. Standard output is never
// rewound, even when it is a file: the audio may follow other output there, or the file may
// only take appended bytes. Without seeking, the encoders leave their headers as first written.

sf_count_t fileLength(void* user) {
    struct stat status;
    const OutputMode& mode = static_cast<EncodedFile*>(user)->mode;
    if (output_is_standard_output(mode) || fstat(mode.handle, &status) != 0 ||
        !S_ISREG(status.st_mode))
        return -1;
    return status.st_size;
}

sf_count_t seekFile(sf_count_t offset, int whence, void* user) {
    const OutputMode& mode = static_cast<EncodedFile*>(user)->mode;
    if (output_is_standard_output(mode)) {
        errno = ESPIPE;
        return -1;
    }
    return ::lseek(mode.handle, off_t(offset), whence);
}

sf_count_t readFile(void* bytes, sf_count_t count, void* user) {
    ssize_t result = ::read(static_cast<EncodedFile*>(user)->mode.handle, bytes, size_t(count));
    return result < 0 ? 0 : result;
}

sf_count_t writeFile(const void* bytes, sf_count_t count, void* user) {
    OutputMode& mode = static_cast<EncodedFile*>(user)->mode;
    return sf_count_t(write_output_bytes(mode, bytes, size_t(count)));
}

sf_count_t tellFile(void* user) { return seekFile(0, SEEK_CUR, user); }

SF_VIRTUAL_IO fileOperations = {fileLength, seekFile, readFile, writeFile, tellFile};

int32_t openEncoded(EncodedFile& file) {
    OutputMode& mode = file.mode;
    mode.encoding = linearPcmEncoding(mode.encoding);
    if (open_output_file(mode) != 0) return -1;
    SF_INFO info{};
    info.samplerate = mode.rate;
    info.channels = (mode.encoding & EncodingMono) ? 1 : 2;
    info.format = file.format;
    if ((file.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        info.format |= (mode.encoding & Encoding16Bit) ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_S8;
    file.encoder = sf_open_virtual(&fileOperations, SFM_WRITE, &info, &file);
    if (!file.encoder) {
        ENGINE_MESSAGE(EngineReport, 0, "%s: %s", mode.fileName.c_str(), sf_strerror(nullptr));
        close_output_file(mode);
        return -1;
    }
    return 0;
}

// Samples of one block as libsndfile takes them: 16-bit values in the machine's order.
int16_t samples[2 * 4096];
constexpr int32_t SampleCapacity = sizeof samples / sizeof samples[0];

void writeEncoded(EncodedFile& file, int32_t* buffer, int32_t frames) {
    OutputMode& mode = file.mode;
    // After a failed write the stream is broken for good; an encoder fed on regardless would
    // only grow (the Vorbis one starts its stream afresh, in new memory, at every block).
    if (!file.encoder || frames <= 0 || outputWriteFailed) return;
    int32_t channels = (mode.encoding & EncodingMono) ? 1 : 2;
    int32_t count = valuesPerBlock(mode, frames);
    toSigned16(buffer, count);
    // 8-bit samples are the top bytes of the 16-bit ones (both shifts round toward minus
    // infinity); FLAC stores them as 8-bit, Vorbis encodes what is left.
    int16_t keep = (mode.encoding & Encoding16Bit) ? int16_t(-1) : int16_t(0xFF00);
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
        // A failed write is reported by the file writer, which sets outputWriteFailed.
        sf_writef_short(file.encoder, samples, part / channels);
        done += part;
    }
}

void closeEncoded(EncodedFile& file) {
    if (file.encoder) {
        sf_close(file.encoder);  // writes what the encoder still holds
        file.encoder = nullptr;
    }
    close_output_file(file.mode);
}

void nothing() {}

EncodedFile flac{flacFileMode, SF_FORMAT_FLAC};
EncodedFile oggVorbis{oggVorbisFileMode, SF_FORMAT_OGG | SF_FORMAT_VORBIS};

int32_t flacOpen() { return openEncoded(flac); }
void flacWrite(int32_t* buffer, int32_t frames) { writeEncoded(flac, buffer, frames); }
void flacClose() { closeEncoded(flac); }

int32_t oggVorbisOpen() { return openEncoded(oggVorbis); }
void oggVorbisWrite(int32_t* buffer, int32_t frames) { writeEncoded(oggVorbis, buffer, frames); }
void oggVorbisClose() { closeEncoded(oggVorbis); }

}  // namespace

OutputMode flacFileMode = {44100, EncodingSigned | Encoding16Bit, -1, "FLAC file", 'f',
                           "output.flac", flacOpen, flacClose, flacWrite, nothing, nothing};
OutputMode oggVorbisFileMode = {44100, EncodingSigned | Encoding16Bit, -1, "Ogg Vorbis file", 'v',
                                "output.ogg", oggVorbisOpen, oggVorbisClose, oggVorbisWrite,
                                nothing, nothing};
