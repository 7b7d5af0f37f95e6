// A converted GF1 patch: an instrument and its samples, ready for the synthesis engine.
#pragma once

#include <cstdint>

// Mode bits of PatchSample::modes, as found in the patch and changed by the loader.
enum PatchMode : uint8_t {
    Mode16Bit = 0x01,          // file data is 16-bit (else 8-bit)
    ModeUnsigned = 0x02,       // file data is unsigned
    ModeLoop = 0x04,           // plays in a loop from loopStart to loopEnd
    ModeBidirectional = 0x08,  // the loop runs forwards and backwards
    ModeBackward = 0x10,       // file data is stored backwards
    ModeSustain = 0x20,        // the patch's sustain flag (decides whether the envelope stays)
    ModeEnvelope = 0x40,       // the envelope is used
};

// Positions, loop points and lengths are fixed point with 12 fraction bits (value >> 12
// indexes `data`); frequencies are in thousandths of a hertz.
struct PatchSample {
    int32_t loopStart;
    int32_t loopEnd;
    int32_t dataLength;  // number of values in data, times 4096
    int32_t sampleRate;  // Hz the sample was recorded at; 0 once pre-resampled
    int32_t lowFreq;
    int32_t highFreq;
    int32_t rootFreq;
    int32_t envelopeRate[6];    // per stage, level change per control period
    int32_t envelopeOffset[6];  // per stage, target level (byte b becomes b << 22)
    float volume;
    // Signed 16-bit values. The allocation keeps guard values around them so that the
    // interpolations may read data[-1] and the two values after the last one: see
    // sample_data.h.
    int16_t* data;
    int32_t tremoloSweepStep;   // per control period; 0 = no sweep
    int32_t tremoloPhaseStep;   // per control period; 0 = no tremolo
    int32_t vibratoSweepStep;   // per vibrato update; 0 = no sweep
    int32_t vibratoStepPeriod;  // output frames per vibrato update; 0 = no vibrato
    uint8_t tremoloDepth;
    uint8_t vibratoDepth;
    uint8_t modes;       // PatchMode bits
    uint8_t panning;     // 0 left .. 127 right, 64 centre
    uint8_t fixedNote;   // MIDI note the sample always sounds at; 0 = none
};

// Shared by the table of the synth that loaded it and by the songs that play it: each holds a
// reference (retainInstrument, releaseInstrument in patch_loader.h), and the last to let go
// frees it. Nothing changes it once it is loaded.
struct PatchInstrument {
    int32_t sampleCount;
    PatchSample* samples;  // owned, sampleCount records; each owns its data
    int32_t references;    // changed atomically
};
