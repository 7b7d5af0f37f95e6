#include "engine/instruments/patch_loader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "engine/config/checked_alloc.h"
#include "engine/config/file_search.h"
#include "engine/control/control_interface.h"
#include "engine/instruments/antialiasing.h"
#include "engine/instruments/note_frequencies.h"
#include "engine/instruments/patch_conversions.h"
#include "engine/instruments/sample_data.h"

namespace {

constexpr size_t HeaderSize = 239;
constexpr size_t MagicSize = 22;
const char MagicCurrent[MagicSize + 1] = "GF1PATCH110\0ID#000002";
const char MagicOlder[MagicSize + 1] = "GF1PATCH100\0ID#000002";

constexpr uint8_t LoopBits = ModeLoop | ModeBidirectional | ModeBackward;

int32_t littleEndian32(const uint8_t* bytes) {
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

int32_t littleEndian16(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }

// The bytes of a patch file, read at once, and how far the parse has come. Every take checks
// what is left, so a short file fails where the old piecewise reads would have.
class PatchBytes {
public:
    PatchBytes(const uint8_t* bytes, size_t size) : at_(bytes), left_(size) {}

    // The next `count` bytes, or null (and nothing taken) when fewer are left.
    const uint8_t* take(size_t count) {
        if (count > left_) return nullptr;
        const uint8_t* taken = at_;
        at_ += count;
        left_ -= count;
        return taken;
    }
    bool copy(void* into, size_t count) {
        const uint8_t* taken = take(count);
        if (taken) std::memcpy(into, taken, count);
        return taken != nullptr;
    }
    // Skips bytes the loader has no use for; a file that ends among them is reported, and the
    // next take fails.
    void skip(InterfaceMode& ui, const char* path, size_t count) {
        if (take(count)) return;
        ui.message(EngineReport, 0, "%s: skip: unexpected end of file", path);
        at_ += left_;
        left_ = 0;
    }

private:
    const uint8_t* at_;
    size_t left_;
};

// The most of a file the loader can use: the header and, for each of at most 255 samples, its
// header and the longest data it accepts. A longer file is read only that far.
constexpr size_t SampleHeaderSize = 96;
constexpr size_t MostPatchBytes =
    HeaderSize + 255 * (SampleHeaderSize + 2 * size_t(MaxPatchSampleValues) + 1);

struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using FileBytes = std::unique_ptr<uint8_t[], FreeBytes>;

// Reads the opened file whole (up to MostPatchBytes) in one read. Null when its memory cannot be
// had; `size` receives the number of bytes read, short when the file ends or fails early.
FileBytes readWhole(InterfaceMode& ui, const char* path, FILE* file, size_t& size) {
    struct stat status;
    size_t wanted = fstat(fileno(file), &status) == 0 && status.st_size > 0
                        ? std::min(size_t(status.st_size), MostPatchBytes)
                        : 0;
    // At least one byte, so that an empty file still has an allocation to read nothing into.
    FileBytes bytes(static_cast<uint8_t*>(std::malloc(std::max<size_t>(wanted, 1))));
    if (!bytes) {
        ui.message(EngineReport, 0, "%s: not enough memory to read %zu bytes", path, wanted);
        size = 0;
        return bytes;
    }
    size = std::fread(bytes.get(), 1, wanted, file);
    return bytes;
}

// Along the search path (a relative name is never looked for in the current folder, where
// anyone may have left a file), only regular files (a FIFO would hold the engine): the name as
// given, then with each known extension. `found` receives the path opened.
FILE* openPatch(const PatchLoading& loading, const char* name, char* found) {
    return open_along_path(loading.searchPath, loading.ui, name, 1, found,
                           OpenedFiles::RegularOnly, RelativeNames::AlongPathOnly);
}

FILE* openPatchFile(const PatchLoading& loading, const char* name, char* found) {
    if (FILE* file = openPatch(loading, name, found)) return file;
    size_t nameLength = std::strlen(name);
    for (const char* extension : patchExtensions) {
        size_t extensionLength = std::strlen(extension);
        if (nameLength + extensionLength >= 1024) continue;
        char withExtension[1024];
        std::memcpy(withExtension, name, nameLength);
        std::memcpy(withExtension + nameLength, extension, extensionLength + 1);
        if (FILE* file = openPatch(loading, withExtension, found)) return file;
    }
    return nullptr;
}

void convertTremoloAndVibrato(InterfaceMode& ui, PatchSample& sample, const uint8_t* bytes,
                              int32_t outputRate, int32_t controlRatio) {
    uint8_t tremoloSweepByte = bytes[0], tremoloRateByte = bytes[1], tremoloDepth = bytes[2];
    uint8_t vibratoSweepByte = bytes[3], vibratoRateByte = bytes[4], vibratoDepth = bytes[5];

    if (tremoloRateByte == 0 || tremoloDepth == 0) {
        sample.tremoloSweepStep = sample.tremoloPhaseStep = 0;
        sample.tremoloDepth = 0;
        ui.message(EngineReport, 3, " * no tremolo");
    } else {
        sample.tremoloSweepStep = tremoloSweep(tremoloSweepByte, outputRate, controlRatio);
        sample.tremoloPhaseStep = tremoloRate(tremoloRateByte, outputRate, controlRatio);
        sample.tremoloDepth = tremoloDepth;
        ui.message(EngineReport, 3, " * tremolo: sweep %d, phase %d, depth %d",
                   sample.tremoloSweepStep, sample.tremoloPhaseStep, sample.tremoloDepth);
    }

    if (vibratoRateByte == 0 || vibratoDepth == 0) {
        sample.vibratoSweepStep = sample.vibratoStepPeriod = 0;
        sample.vibratoDepth = 0;
        ui.message(EngineReport, 3, " * no vibrato");
    } else {
        sample.vibratoStepPeriod = vibratoRate(vibratoRateByte, outputRate);
        sample.vibratoSweepStep =
            vibratoSweep(vibratoSweepByte, sample.vibratoStepPeriod, outputRate);
        sample.vibratoDepth = vibratoDepth;
        ui.message(EngineReport, 3, " * vibrato: sweep %d, ctl %d, depth %d",
                   sample.vibratoSweepStep, sample.vibratoStepPeriod, sample.vibratoDepth);
    }
}

void decideLoopAndEnvelope(InterfaceMode& ui, PatchSample& sample, const uint8_t* envelopeRates,
                           const uint8_t* envelopeOffsets, const PatchOptions& options) {
    if (sample.modes & ModeLoop) sample.modes |= ModeSustain;

    if (options.stripLoop == 1 && (sample.modes & (LoopBits | ModeSustain))) {
        ui.message(EngineReport, 3, " - Removing loop and/or sustain");
        sample.modes &= ~(LoopBits | ModeSustain);
    }

    if (options.stripEnvelope == 1) {
        if (sample.modes & ModeEnvelope) ui.message(EngineReport, 3, " - Removing envelope");
        sample.modes &= ~ModeEnvelope;
    } else if (options.stripEnvelope != 0) {
        if (!(sample.modes & LoopBits)) {
            sample.modes &= ~(ModeSustain | ModeEnvelope);
            ui.message(EngineReport, 3, " - No loop, removing sustain and envelope");
        } else if (std::memcmp(envelopeRates, "??????", 6) == 0 || envelopeOffsets[5] >= 100) {
            sample.modes &= ~ModeEnvelope;
            ui.message(EngineReport, 3, " - Weirdness, removing envelope");
        } else if (!(sample.modes & ModeSustain)) {
            sample.modes &= ~ModeEnvelope;
            ui.message(EngineReport, 3, " - No sustain, removing envelope");
        }
    }
}

// Reads `byteLength` bytes of sample data into sample.data as signed 16-bit values, in the
// file's order. Returns the number of values, or -1 after a short read or when the sample is
// too long for the fixed-point positions.
int32_t readSampleData(InterfaceMode& ui, PatchBytes& file, PatchSample& sample, int32_t byteLength,
                       const char* name, int32_t index) {
    if (byteLength <= 0) return -1;
    bool wide = sample.modes & Mode16Bit;
    int32_t count = wide ? byteLength / 2 : byteLength;
    // Refused before anything is allocated: a length field beyond what the positions can
    // address may also be beyond the allocation limit, which would end the whole process.
    if (count > MaxPatchSampleValues) {
        ui.message(EngineReport, 0, "%s: sample %d is too long (%d values)", name,
                   int(index), int(count));
        return -1;
    }

    if (wide) {
        // An odd byte count leaves a last half value, which is not read as a value.
        sample.data = allocSampleData(ui, byteLength / 2 + (byteLength & 1));
        if (!file.copy(sample.data, size_t(byteLength))) return -1;
    } else {
        const uint8_t* bytes = file.take(size_t(byteLength));
        if (!bytes) return -1;
        sample.data = allocSampleData(ui, count);
        for (int32_t i = 0; i < count; ++i) sample.data[i] = int16_t(uint16_t(bytes[i]) << 8);
    }

    if constexpr (std::endian::native == std::endian::big) {
        if (wide) {
            for (int32_t i = 0; i < count; ++i) {
                uint16_t value = uint16_t(sample.data[i]);
                sample.data[i] = int16_t(uint16_t(value << 8 | value >> 8));
            }
        }
    }
    if (sample.modes & ModeUnsigned)
        for (int32_t i = 0; i < count; ++i) sample.data[i] = int16_t(sample.data[i] ^ 0x8000);
    return count;
}

float compensatedVolume(InterfaceMode& ui, const int16_t* data, int32_t count) {
    int32_t peak = 0;
    for (int32_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(int32_t(data[i])));
    // A silent sample has nothing to compensate.
    float volume = peak == 0 ? 1.0f : float(32768.0 / peak);
    ui.message(EngineReport, 3, " * volume comp: %f", double(volume));
    return volume;
}

// Reads sample `index` (header and data) and converts it. False on any failure; the data
// allocated so far stays in sample.data for the caller to release.
bool loadSample(const PatchLoading& loading, PatchBytes& file, const char* path, PatchSample& sample,
                int32_t index, const char* name, const PatchOptions& options) {
    InterfaceMode& ui = loading.ui;
    int32_t outputRate = loading.outputRate;
    int32_t controlRatio = loading.controlRatio;

    file.skip(ui, path, 7);
    const uint8_t* head = file.take(30);  // fractions byte up to the panning byte
    if (!head) return false;
    uint8_t fractions = head[0];
    int32_t byteLength = littleEndian32(head + 1);
    int32_t loopStart = littleEndian32(head + 5);
    int32_t loopEnd = littleEndian32(head + 9);
    sample.sampleRate = littleEndian16(head + 13);
    sample.lowFreq = littleEndian32(head + 15);
    sample.highFreq = littleEndian32(head + 19);
    sample.rootFreq = littleEndian32(head + 23);
    uint8_t panning = head[29];
    sample.panning = uint8_t(options.panning == -1 ? (panning * 8 + 4) % 128
                                                   : options.panning & 0x7F);

    // The player's pitch arithmetic divides by both.
    if (sample.sampleRate == 0) {
        ui.message(EngineReport, 0, "%s: sample %d has a sample rate of 0", name, int(index));
        return false;
    }
    if (sample.rootFreq <= 0) {
        ui.message(EngineReport, 0, "%s: sample %d has a root frequency of %d", name,
                   int(index), int(sample.rootFreq));
        return false;
    }

    const uint8_t* shape = file.take(18);  // envelope rates, envelope offsets, tremolo and vibrato
    if (!shape) return false;
    const uint8_t* envelopeRates = shape;
    const uint8_t* envelopeOffsets = shape + 6;
    convertTremoloAndVibrato(ui, sample, shape + 12, outputRate, controlRatio);

    if (!file.copy(&sample.modes, 1)) return false;
    file.skip(ui, path, 40);

    sample.fixedNote = uint8_t(options.fixedNote != -1 ? options.fixedNote : 0);
    decideLoopAndEnvelope(ui, sample, envelopeRates, envelopeOffsets, options);
    for (int k = 0; k < 6; ++k) {
        sample.envelopeRate[k] =
            envelopeRateOf(envelopeRates[k], outputRate, controlRatio, loading.fastDecay);
        sample.envelopeOffset[k] = int32_t(envelopeOffsets[k]) << 22;
    }

    int32_t count = readSampleData(ui, file, sample, byteLength, name, index);
    if (count < 0) return false;

    // From here on lengths and loop points count bytes of 16-bit data. Loop points are
    // brought inside the data before any arithmetic on them.
    bool clamped = false;
    for (int32_t* point : {&loopStart, &loopEnd}) {
        int32_t inside = std::clamp(*point, 0, byteLength);
        clamped |= inside != *point;
        *point = inside;
    }
    if (sample.modes & Mode16Bit) {
        if (byteLength & 1)
            ui.message(EngineReport, 3, " - Odd data length, dropping the last byte");
        byteLength = count * 2;
        loopStart = std::min(loopStart, byteLength);
        loopEnd = std::min(loopEnd, byteLength);
    } else {
        byteLength *= 2;
        loopStart *= 2;
        loopEnd *= 2;
    }

    if (sample.modes & ModeBackward) {
        ui.message(EngineReport, 0, "Reverse loop in %s", name);
        std::reverse(sample.data, sample.data + count);
        int32_t mirroredStart = byteLength - loopEnd;
        loopEnd = byteLength - loopStart;
        loopStart = mirroredStart;
        sample.modes = uint8_t((sample.modes & ~ModeBackward) | ModeLoop);
    }
    fillSampleGuards(sample.data, count);

    sample.volume = options.amplification != -1 ? float(options.amplification / 100.0)
                                                : compensatedVolume(ui, sample.data, count);

    sample.dataLength = (byteLength / 2) * 4096;
    sample.loopStart = (loopStart / 2) * 4096 + (fractions & 0x0F) * 256;
    sample.loopEnd = (loopEnd / 2) * 4096 + (fractions >> 4) * 256;
    // A fraction may still reach past the last value.
    for (int32_t* point : {&sample.loopStart, &sample.loopEnd}) {
        int32_t inside = std::min(*point, sample.dataLength);
        clamped |= inside != *point;
        *point = inside;
    }
    if (clamped) ui.message(EngineReport, 2, " - Loop points outside the data, clamped");
    if ((sample.modes & (ModeLoop | ModeBidirectional)) && sample.loopEnd <= sample.loopStart) {
        ui.message(EngineReport, 2, " - Loop end not after loop start, removing loop");
        sample.modes &= ~(ModeLoop | ModeBidirectional);
    }

    // The step the sample plays at: at its root, or at its fixed note once pre-resampled.
    bool preResampled = sample.fixedNote != 0 && !(sample.modes & ModeLoop);
    double pitch = preResampled ? noteFrequencies[sample.fixedNote & 0x7F] : sample.rootFreq;
    antialiasSample(ui, sample, sample.sampleRate * pitch / (double(sample.rootFreq) * outputRate),
                    outputRate);
    if (preResampled) convertFixedNoteSample(ui, sample, outputRate);

    if (options.stripTail == 1) {
        ui.message(EngineReport, 3, " - Stripping tail");
        sample.dataLength = sample.loopEnd;
    }
    return true;
}

}  // namespace

PatchInstrument* loadPatch(const PatchLoading& loading, const char* name, int32_t panning,
                           int32_t amplification, int32_t fixedNote, int32_t stripLoop,
                           int32_t stripEnvelope, int32_t stripTail) {
    return loadPatch(loading, name,
                     {panning, amplification, fixedNote, stripLoop, stripEnvelope, stripTail});
}

PatchInstrument* loadPatch(const PatchLoading& loading, const char* name,
                           const PatchOptions& options) {
    InterfaceMode& ui = loading.ui;
    if (!name) return nullptr;

    char path[FilePathSize];
    FILE* file = openPatchFile(loading, name, path);
    if (!file) {
        ui.message(EngineReport, 0, "Instrument `%s' can't be found.", name);
        return nullptr;
    }
    ui.message(EngineReport, 2, "Loading instrument %s", path);

    // One read of the whole file, parsed from memory: a load of many small reads spends most of
    // its time in them.
    size_t size = 0;
    FileBytes bytes = readWhole(ui, path, file, size);
    close_opened_file(file);
    if (!bytes) return nullptr;
    PatchBytes contents(bytes.get(), size);

    const uint8_t* header = contents.take(HeaderSize);
    if (!header || (std::memcmp(header, MagicCurrent, MagicSize) != 0 &&
                    std::memcmp(header, MagicOlder, MagicSize) != 0)) {
        ui.message(EngineReport, 0, "%s: not an instrument", name);
        return nullptr;
    }
    if (header[82] > 1) {
        ui.message(EngineReport, 0, "Can't handle patches with %d instruments", header[82]);
        return nullptr;
    }
    if (header[151] > 1) {
        ui.message(EngineReport, 0, "Can't handle instruments with %d layers", header[151]);
        return nullptr;
    }

    int32_t sampleCount = header[198];
    auto* instrument = static_cast<PatchInstrument*>(checked_alloc(ui, sizeof(PatchInstrument)));
    instrument->sampleCount = sampleCount;
    instrument->references = 1;
    instrument->samples =
        static_cast<PatchSample*>(checked_alloc(ui, sizeof(PatchSample) * size_t(sampleCount)));
    // Null data pointers, so that a failed load releases exactly what was allocated.
    std::memset(instrument->samples, 0, sizeof(PatchSample) * size_t(sampleCount));

    for (int32_t i = 0; i < sampleCount; ++i) {
        if (!loadSample(loading, contents, path, instrument->samples[i], i, name, options)) {
            ui.message(EngineReport, 0, "Error reading sample %d", int(i));
            releaseInstrument(instrument);
            return nullptr;
        }
    }
    return instrument;
}

void retainInstrument(PatchInstrument* instrument) {
    if (instrument) std::atomic_ref<int32_t>(instrument->references).fetch_add(1);
}

void releaseInstrument(PatchInstrument* instrument) {
    if (!instrument) return;
    // The decrement that reaches zero sees every other holder's work on it (acq_rel).
    if (std::atomic_ref<int32_t>(instrument->references).fetch_sub(1) != 1) return;
    for (int32_t i = 0; i < instrument->sampleCount; ++i)
        freeSampleData(instrument->samples[i].data);
    std::free(instrument->samples);
    std::free(instrument);
}
