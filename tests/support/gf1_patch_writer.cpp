/*
 * Builds GF1 patch bytes in memory. A zero-filled header of fixed size gets its chosen fields at
 * fixed offsets, then each sample adds a 96-byte header and its data, and the whole may then be
 * cut short. Numbers are stored little-endian, and text is clipped or zero-padded to its width.
 * writeGf1Patch only adds folder creation and a write check.
 */
#include "tests/support/gf1_patch_writer.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

void putText(std::string& out, size_t at, const std::string& text, size_t width) {
    // Text longer than `width` is cut; shorter text leaves the bytes already zero as padding.
    for (size_t i = 0; i < width && i < text.size(); ++i) out[at + i] = text[i];
}

void putLittleEndian(std::string& out, size_t at, uint32_t value, int bytes) {
    // Only the low `bytes` bytes of value are written; 44100 (0xAC44) in 2 bytes gives 0x44 then
    // 0xAC.
    for (int i = 0; i < bytes; ++i) out[at + i] = char((value >> (8 * i)) & 0xFF);
}

std::string sampleBytes(const Gf1Sample& sample) {
    // With bit 0x01 each value gives its low byte and then its next byte; otherwise only the low
    // byte, so -1 becomes 0xFF.
    bool wide = sample.modes & 0x01;
    std::string data;
    for (int32_t value : sample.values) {
        data.push_back(char(value & 0xFF));
        if (wide) data.push_back(char((value >> 8) & 0xFF));
    }

    std::string header(Gf1SampleHeaderSize, '\0');
    putText(header, 0, "wave", 7);
    header[7] = char(sample.fractions);
    // Without dataLength, the real byte count is used; 4 values in 16-bit mode give 8.
    putLittleEndian(header, 8, uint32_t(sample.dataLength.value_or(int32_t(data.size()))), 4);
    putLittleEndian(header, 12, uint32_t(sample.loopStart), 4);
    putLittleEndian(header, 16, uint32_t(sample.loopEnd), 4);
    putLittleEndian(header, 20, sample.sampleRate, 2);
    putLittleEndian(header, 22, uint32_t(sample.lowFreq), 4);
    putLittleEndian(header, 26, uint32_t(sample.highFreq), 4);
    putLittleEndian(header, 30, uint32_t(sample.rootFreq), 4);
    putLittleEndian(header, 34, 512, 2);  // tune: not read
    header[36] = char(sample.panning);
    for (int k = 0; k < 6; ++k) {
        header[37 + k] = char(sample.envelopeRates[k]);
        header[43 + k] = char(sample.envelopeOffsets[k]);
    }
    header[49] = char(sample.tremoloSweep);
    header[50] = char(sample.tremoloRate);
    header[51] = char(sample.tremoloDepth);
    header[52] = char(sample.vibratoSweep);
    header[53] = char(sample.vibratoRate);
    header[54] = char(sample.vibratoDepth);
    header[55] = char(sample.modes);
    return header + data;
}

}  // namespace

std::string gf1PatchBytes(const Gf1Patch& patch) {
    std::string out(Gf1HeaderSize, '\0');
    putText(out, 0, patch.magic, 12);
    putText(out, 12, patch.id, 10);
    putText(out, 22, "test patch", 60);
    out[82] = char(patch.instruments);
    out[151] = char(patch.layers);
    // An explicit sampleCount that differs from `samples` describes a mismatched file. The default
    // wraps above 255 samples, since it is a uint8_t.
    out[198] = char(patch.sampleCount.value_or(uint8_t(patch.samples.size())));
    for (const Gf1Sample& sample : patch.samples) out += sampleBytes(sample);
    // A truncateTo at or above the size leaves the file whole.
    if (patch.truncateTo && *patch.truncateTo < out.size()) out.resize(*patch.truncateTo);
    return out;
}

std::string writeGf1Patch(const std::string& path, const Gf1Patch& patch) {
    std::filesystem::path file(path);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << gf1PatchBytes(patch);
    // Checked after the write, so a path that cannot be opened and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

Gf1Patch sawToothPatch() {
    Gf1Sample tooth;
    // Values rise by 600 from -30000 to 29400. loopEnd 200 is 100 values × 2 bytes, so the loop
    // spans the whole sample.
    for (int32_t i = 0; i < 100; ++i) tooth.values.push_back(i * 600 - 30000);
    tooth.modes = 0x01 | 0x04;  // 16-bit, looping
    tooth.loopEnd = 200;
    Gf1Patch patch;
    patch.samples.push_back(tooth);
    return patch;
}
