// Small fixtures for the synthesis tests: an output mode at a chosen rate and encoding,
// samples stored like loaded patch data, and instruments placed in the banks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/driver/synth_settings.h"
#include "engine/instruments/patch_bank.h"
#include "engine/instruments/patch_instrument.h"
#include "engine/instruments/sample_data.h"
#include "engine/playback/song_player.h"
#include "engine/synth/voice_state.h"
#include "output/output_mode.h"

namespace synth_test {

// Installs an output mode with `rate` and `encoding` for the lifetime of the object.
struct Output {
    explicit Output(int32_t rate = 44100, int32_t encoding = 0x06) : mode(dartMode) {
        mode.rate = rate;
        mode.encoding = encoding;
        previous = currentOutputMode;
        currentOutputMode = &mode;
    }
    ~Output() { currentOutputMode = previous; }
    OutputMode mode;
    OutputMode* previous;
};

constexpr int32_t Stereo16 = 0x06;
constexpr int32_t Mono16 = 0x07;

inline std::vector<int16_t> ramp(int32_t count, int32_t first, int32_t increment) {
    std::vector<int16_t> values;
    for (int32_t i = 0; i < count; ++i) values.push_back(int16_t(first + i * increment));
    return values;
}

// A sample holding `values` with guarded storage, recorded at 44100 Hz with root 440 Hz,
// volume 1, no loop, no envelope, no tremolo, no vibrato. Frees its data at the end.
struct Sample {
    explicit Sample(const std::vector<int16_t>& values = ramp(1000, 0, 16)) : record{} {
        int32_t count = int32_t(values.size());
        record.data = allocSampleData(count);
        for (int32_t i = 0; i < count; ++i) record.data[i] = values[i];
        fillSampleGuards(record.data, count);
        record.dataLength = count << 12;
        record.sampleRate = 44100;
        record.rootFreq = 440000;
        record.lowFreq = 0;
        record.highFreq = 20000000;
        record.volume = 1.0f;
        record.panning = 64;
    }
    ~Sample() { freeSampleData(record.data); }
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;
    PatchSample record;
};

// An instrument made of copies of sample records (the data stays owned by the Samples).
struct Instrument {
    explicit Instrument(std::vector<PatchSample> samples) : records(std::move(samples)) {
        record.sampleCount = int32_t(records.size());
        record.samples = records.data();
    }
    std::vector<PatchSample> records;
    PatchInstrument record;
};

// Fresh channels, all voices free, master gain 1.
inline void resetSynth() {
    songState.masterGain = 1.0f;
    songState.cutCount = 0;
    songState.lostCount = 0;
    resetChannels();
}

// A voice playing `sample` from position 0 with `step`, as a note start leaves it but
// without the instrument lookup.
inline VoiceState& playingVoice(int index, PatchSample& sample, int32_t step) {
    VoiceState& voice = voices[index];
    voice = VoiceState{};
    voice.status = VoiceHeld;
    voice.sample = &sample;
    voice.sampleStep = step;
    voice.panMode = PanCentred;
    return voice;
}

}  // namespace synth_test
