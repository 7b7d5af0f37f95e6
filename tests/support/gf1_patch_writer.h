// Writes GF1 patch files ("GF1PATCH110") for tests from a small description. Every field of
// the file header and of the sample headers that the loader reads can be set; the defaults
// make a valid one-instrument, one-layer patch of 16-bit signed samples recorded at 44100 Hz
// with middle C as their root.
//
//     Gf1Patch patch;
//     patch.samples.push_back({.values = {0, 1000, -1000, 0}});
//     std::string path = writeGf1Patch(dir.file("beep.pat"), patch);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Gf1Sample {
    // The values as stored in the file: one byte each when `modes` lacks 0x01 (Mode16Bit),
    // else one little-endian 16-bit word each; only the low 8 or 16 bits of each are written,
    // so both signed (-128, -32768) and unsigned (0x80, 0xFFFF) forms work.
    std::vector<int32_t> values = {};
    uint8_t modes = 0x01;  // PatchMode bits as found in the file
    // Data length field in bytes; by default the size of `values` as written. A value that
    // differs from the written data describes a short or over-long sample.
    std::optional<int32_t> dataLength = std::nullopt;
    int32_t loopStart = 0;  // bytes
    int32_t loopEnd = 0;    // bytes
    uint8_t fractions = 0;  // low nibble: loop start, high nibble: loop end (1/16 sample)
    uint16_t sampleRate = 44100;
    int32_t lowFreq = 8176;       // thousandths of a hertz
    int32_t highFreq = 12543854;
    int32_t rootFreq = 261626;    // middle C
    uint8_t panning = 7;          // 0 (left) .. 15 (right)
    // Ordinary attack/decay/release rates and levels; the last offset stays below 100.
    std::array<uint8_t, 6> envelopeRates = {0x3F, 0x20, 0x10, 0x08, 0x08, 0x08};
    std::array<uint8_t, 6> envelopeOffsets = {250, 240, 230, 20, 10, 0};
    uint8_t tremoloSweep = 0, tremoloRate = 0, tremoloDepth = 0;
    uint8_t vibratoSweep = 0, vibratoRate = 0, vibratoDepth = 0;
};

struct Gf1Patch {
    std::string magic = "GF1PATCH110";  // written into 12 bytes, zero padded
    std::string id = "ID#000002";       // written into 10 bytes, zero padded
    uint8_t instruments = 1;
    uint8_t layers = 1;
    std::optional<uint8_t> sampleCount = std::nullopt;  // by default the number of `samples`
    std::vector<Gf1Sample> samples = {};
    std::optional<size_t> truncateTo = std::nullopt;  // keep only this many bytes of the file
};

// The whole file as bytes (header of 239 bytes, then per sample 96 bytes and the data).
std::string gf1PatchBytes(const Gf1Patch& patch);

// Writes the file (creating missing folders) and returns `path`.
std::string writeGf1Patch(const std::string& path, const Gf1Patch& patch);

// Byte offsets, in the file, of the first sample header and of its data.
constexpr size_t Gf1HeaderSize = 239;
constexpr size_t Gf1SampleHeaderSize = 96;

// A patch of one looping 16-bit saw tooth (100 values), so that songs played with it are not
// silence.
Gf1Patch sawToothPatch();
