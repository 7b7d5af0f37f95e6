#include "output/wave_file_mode.h"

#include "output/converters.h"

namespace {

constexpr uint32_t SizeUnknown = 0xFFFFFFFF;
constexpr int32_t RiffSizeOffset = 4;
constexpr int32_t DataSizeOffset = 40;
// What the RIFF chunk holds besides the sample data: "WAVE", the format chunk, the data
// chunk's own header.
constexpr int64_t RiffOverhead = WaveHeaderSize - 8;
// The most sample bytes whose RIFF size still fits its 32-bit field.
constexpr int64_t MostWaveDataBytes = int64_t(SizeUnknown) - RiffOverhead;

void put16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

void putTag(uint8_t* at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(tag[i]);
}

void buildHeader(uint8_t (&header)[WaveHeaderSize], int32_t rate, int32_t encoding) {
    uint32_t channels = (encoding & EncodingMono) ? 1 : 2;
    uint32_t bytesPerSample = (encoding & Encoding16Bit) ? 2 : 1;
    putTag(header, "RIFF");
    put32(header + RiffSizeOffset, SizeUnknown);
    putTag(header + 8, "WAVE");
    putTag(header + 12, "fmt ");
    put32(header + 16, 16);
    put16(header + 20, 1);  // PCM
    put16(header + 22, channels);
    put32(header + 24, uint32_t(rate));
    put32(header + 28, uint32_t(rate) * channels * bytesPerSample);
    put16(header + 32, channels * bytesPerSample);
    put16(header + 34, bytesPerSample * 8);
    putTag(header + 36, "data");
    put32(header + DataSizeOffset, SizeUnknown);
}

}  // namespace

WaveFileMode::WaveFileMode()
    : FileOutputMode(44100, EncodingSigned | Encoding16Bit, "RIFF WAVE file", 'w', "output.wav",
                     ".wav") {
    sampleByteLimit = MostWaveDataBytes;
}

int32_t WaveFileMode::open() {
    WaveFileMode& mode = *this;
    // WAVE PCM is signed at 16 bits and unsigned at 8, little-endian, never mu-law.
    mode.encoding = linearPcmEncoding(mode.encoding);

    if (open_output_file(mode) != 0) return -1;
    uint8_t header[WaveHeaderSize];
    buildHeader(header, mode.rate, mode.encoding);
    write_output_bytes(mode, header, sizeof header);
    dataBytes = 0;
    return 0;
}

void WaveFileMode::write(int32_t* buffer, int32_t frames) {
    WaveFileMode& mode = *this;
    int32_t count = valuesPerBlock(mode, frames);
    size_t sampleBytes;
    if (mode.encoding & Encoding16Bit) {
        toSigned16(buffer, count);
        sampleBytes = 2;
    } else {
        toUnsigned8(buffer, count);
        sampleBytes = 1;
    }
    size_t frameBytes = sampleBytes * ((mode.encoding & EncodingMono) ? 1 : 2);
    size_t bytes = bytes_within_limit(mode, dataBytes, sampleBytes * size_t(count), frameBytes);
    // What a failed write lost is not counted, so that the sizes at close describe the file
    // as it is.
    if (bytes > 0) send_output_block(mode, buffer, bytes);
    dataBytes = output_block_bytes(mode);
}

void WaveFileMode::close() {
    WaveFileMode& mode = *this;
    if (mode.handle == -1) return;
    flush_output_blocks(mode);
    dataBytes = output_block_bytes(mode);
    // Standard output cannot be rewound, and has no limit: its placeholders, which readers
    // take as "up to the end of the file", stay.
    bool rewindable = !output_is_standard_output(mode);
    if (rewindable && dataBytes + RiffOverhead <= int64_t(SizeUnknown)) {
        uint8_t size[4];
        put32(size, uint32_t(dataBytes + RiffOverhead));
        if (write_output_bytes_at(mode, RiffSizeOffset, size, sizeof size)) {
            put32(size, uint32_t(dataBytes));
            write_output_bytes_at(mode, DataSizeOffset, size, sizeof size);
        }
    }
    close_output_file(mode);
}
