#include "output/encoded_file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output/converters.h"
#include "output/sndfile_functions.h"
#include "platform/system_library.h"

namespace {

// AIFF and AU keep their sizes in 32-bit fields; a little is left for their header chunks.
constexpr int64_t Within32BitSizes = 0xFFFFFFFFLL - 4096;
constexpr int64_t NoLimit = INT64_MAX;

// libsndfile's file operations, on the mode's descriptor. Writes go through the file writer,
// which repeats interrupted writes and reports a failure once.
//
// An output that cannot be rewound (standard output, which is never rewound even when it is a
// file, since the audio may follow other output there; a pipe; a device) is shown to
// libsndfile as a file all the same, whose bytes once sent cannot change: the encoders seek
// back at the end to complete their headers, and those rewrites are dropped instead of being
// appended to the stream, where they would corrupt it. The headers keep what they said at the
// start: a FLAC stream of unknown length, whose frames carry everything a decoder needs.

EncodedFileMode& modeOf(void* user) { return *static_cast<EncodedFileMode*>(user); }

sf_count_t fileLength(void* user) {
    EncodedFileMode& mode = modeOf(user);
    if (mode.streamed) return mode.streamEnd;
    struct stat status;
    if (fstat(mode.handle, &status) != 0) return -1;
    return status.st_size;
}

sf_count_t seekFile(sf_count_t offset, int whence, void* user) {
    EncodedFileMode& mode = modeOf(user);
    if (!mode.streamed) return ::lseek(mode.handle, off_t(offset), whence);
    int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? mode.streamPosition
                                                              : mode.streamEnd;
    if (from + offset < 0) {
        errno = EINVAL;
        return -1;
    }
    mode.streamPosition = from + offset;
    return mode.streamPosition;
}

sf_count_t readFile(void* bytes, sf_count_t count, void* user) {
    EncodedFileMode& mode = modeOf(user);
    if (mode.streamed) return 0;
    ssize_t result = ::read(mode.handle, bytes, size_t(count));
    return result < 0 ? 0 : result;
}

sf_count_t writeFile(const void* bytes, sf_count_t count, void* user) {
    EncodedFileMode& mode = modeOf(user);
    if (!mode.streamed) return sf_count_t(write_output_bytes(mode, bytes, size_t(count)));
    const auto* next = static_cast<const uint8_t*>(bytes);
    int64_t left = count;
    // Bytes already sent are passed over, a gap before the end is filled with zeros.
    int64_t sent = std::min(left, std::max<int64_t>(mode.streamEnd - mode.streamPosition, 0));
    mode.streamPosition += sent;
    next += sent;
    left -= sent;
    static constexpr uint8_t zeros[4096] = {};
    while (left > 0 && mode.streamPosition > mode.streamEnd && !mode.writeFailed) {
        size_t gap = size_t(std::min<int64_t>(mode.streamPosition - mode.streamEnd, 4096));
        mode.streamEnd += int64_t(write_output_bytes(mode, zeros, gap));
    }
    if (left > 0 && !mode.writeFailed) {
        size_t written = write_output_bytes(mode, next, size_t(left));
        mode.streamEnd += int64_t(written);
        mode.streamPosition = mode.streamEnd;
        left -= int64_t(written);
    }
    return count - left;
}

sf_count_t tellFile(void* user) { return seekFile(0, SEEK_CUR, user); }

SF_VIRTUAL_IO fileOperations = {fileLength, seekFile, readFile, writeFile, tellFile};

// The sample format for the mode's width: 16-bit, or 8-bit signed where the container has it
// and unsigned where it has only that (the WAVE family).
int sampleFormat(const SndfileFunctions& sf, int container, int32_t encoding, int channels,
                 int rate) {
    if ((container & SF_FORMAT_SUBMASK) != 0) return container;  // a codec of its own
    if (encoding & Encoding16Bit) return container | SF_FORMAT_PCM_16;
    SF_INFO check{};
    check.samplerate = rate;
    check.channels = channels;
    check.format = container | SF_FORMAT_PCM_S8;
    return sf.format_check(&check) ? check.format : container | SF_FORMAT_PCM_U8;
}

// A file without a name in the temporary folder, gone when it is closed (or the process ends).
int unnamedTemporaryFile() {
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string path = std::string(folder) + "/veltrona-XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

// Copies what was encoded into `buffer` to the mode's output.
void copyToOutput(EncodedFileMode& mode, int buffer) {
    std::vector<uint8_t> block(size_t(1) << 16);
    ssize_t got = ::lseek(buffer, 0, SEEK_SET) < 0 ? -1 : 0;
    while (got >= 0) {
        got = ::read(buffer, block.data(), block.size());
        if (got < 0 && errno == EINTR) got = 0;
        else if (got == 0) return;
        else if (got > 0 && write_output_bytes(mode, block.data(), size_t(got)) < size_t(got))
            return;
    }
    mode.report(0, "%s: %s", output_display_name(mode), std::strerror(errno));
    mode.writeFailed = true;
}

}  // namespace

const EncodedFormat EncodedFormats[EncodedFormatCount] = {
    {"FLAC file", 'f', "output.flac", ".flac", SF_FORMAT_FLAC, NoLimit, true},
    {"Ogg Vorbis file", 'v', "output.ogg", ".ogg .oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS,
     NoLimit, true},
    {"AIFF file", 'a', "output.aiff", ".aiff .aif", SF_FORMAT_AIFF, Within32BitSizes, false},
    {"AU file", 'u', "output.au", ".au", SF_FORMAT_AU, Within32BitSizes, true},
    {"CAF file", 'c', "output.caf", ".caf", SF_FORMAT_CAF, NoLimit, false},
    {"Wave64 file", 'W', "output.w64", ".w64", SF_FORMAT_W64, NoLimit, false},
    {"RF64 file", 'R', "output.rf64", ".rf64", SF_FORMAT_RF64, NoLimit, false},
};

EncodedFileMode::EncodedFileMode(const EncodedFormat& format)
    : FileOutputMode(44100, EncodingSigned | Encoding16Bit, format.description, format.letter,
                     format.fileName, format.endings),
      format_(format) {
    sampleByteLimit = format.sampleByteLimit;
}

int32_t EncodedFileMode::open() {
    std::string reason;
    sf = sndfile_functions(reason);
    if (!sf) {
        std::string user = std::string("The ") + description + " output";
        report(0, "%s", library_missing_message(user.c_str(), "libsndfile", reason).c_str());
        return -1;
    }
    encoding = linearPcmEncoding(encoding);
    sampleBytes = 0;
    if (open_output_file(*this) != 0) return -1;
    streamed = output_is_standard_output(*this) || ::lseek(handle, 0, SEEK_CUR) < 0;
    streamPosition = 0;
    streamEnd = 0;
    if (streamed && !format_.streamable) {
        int buffer = unnamedTemporaryFile();
        if (buffer < 0) {
            report(0, "%s: no temporary file to encode into: %s", output_display_name(*this),
                   std::strerror(errno));
            close_output_file(*this);
            return -1;
        }
        bufferedOutput = handle;
        handle = buffer;
        streamed = false;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = (encoding & EncodingMono) ? 1 : 2;
    info.format = sampleFormat(*sf, format_.format, encoding, info.channels, rate);
    encoder = sf->open_virtual(&fileOperations, SFM_WRITE, &info, this);
    if (!encoder) {
        report(0, "%s: %s", fileName.c_str(), sf->strerror(nullptr));
        close_output_file(*this);
        return -1;
    }
    if ((format_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
        // libsndfile takes the level as a fraction of the highest, 8: n / 8 gives level n.
        double level = flacLevel / 8.0;
        sf->command(encoder, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    return 0;
}

void EncodedFileMode::write(int32_t* buffer, int32_t frames) {
    constexpr int32_t SampleCapacity = sizeof samples / sizeof samples[0];
    // After a failed write the stream is broken for good; an encoder fed on regardless would
    // only grow (the Vorbis one starts its stream afresh, in new memory, at every block).
    if (!encoder || frames <= 0 || writeFailed || outputCut) return;
    received = true;
    int32_t channels = (encoding & EncodingMono) ? 1 : 2;
    size_t bytesPerSample = (encoding & Encoding16Bit) ? 2 : 1;
    size_t frameBytes = bytesPerSample * size_t(channels);
    size_t kept = bytes_within_limit(*this, sampleBytes, size_t(frames) * frameBytes, frameBytes);
    sampleBytes += int64_t(kept);
    int32_t count = int32_t(kept / bytesPerSample);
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
        sf->writef_short(encoder, samples, part / channels);
        done += part;
    }
}

void EncodedFileMode::close() {
    if (encoder) {
        sf->close(encoder);  // writes what the encoder still holds
        encoder = nullptr;
    }
    if (bufferedOutput >= 0) {
        int buffer = handle;
        handle = bufferedOutput;
        bufferedOutput = -1;
        if (!writeFailed) copyToOutput(*this, buffer);
        ::close(buffer);
    }
    close_output_file(*this);
}
