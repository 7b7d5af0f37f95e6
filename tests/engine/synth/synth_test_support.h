// Small fixtures for the synthesis tests: the synthesis state of the test process's engine run
// at a chosen rate and encoding, samples stored like loaded patch data, and instruments placed
// in the run's table of loaded instruments.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/control/dumb_interface.h"
#include "engine/instruments/patch_instrument.h"
#include "engine/instruments/sample_data.h"
#include "engine/playback/song_player.h"
#include "engine/synth/voice_state.h"
#include "output/output_mode.h"
#include "tests/support/engine_call.h"

namespace synth_test {

constexpr int32_t Stereo16 = 0x06;
constexpr int32_t Mono16 = 0x07;

// Passes what the synthesis reports on to the test run's current interface (a test's
// CaptureInterface), whichever it is at the time.
struct ForwardingInterface : InterfaceMode {
    ForwardingInterface() : InterfaceMode("forwarding interface", 'F') {}
    void report(int32_t messageClass, int32_t level, const char* format,
                va_list arguments) override {
        test_run().currentInterface->report(messageClass, level, format, arguments);
    }
    void showNote(int32_t voice) override { test_run().currentInterface->showNote(voice); }
};

// The synthesis state of the test run's song player: the instruments of the run's synth,
// reports to the run's current interface, 44100 Hz stereo and 40 voices until a test says
// otherwise. Every test case runs in a process of its own.
inline SynthesisState& state() {
    static SynthesisState& s = [] () -> SynthesisState& {
        EngineRun& run = test_run();
        SynthesisState& s = run.player.synthesis;
        static ForwardingInterface forwarding;
        s.ui = &forwarding;
        s.instruments = &run.synth.instruments;
        s.voiceCount = 40;
        s.masterGain = 0.0f;
        setTiming(s, 1, 44100);
        return s;
    }();
    return s;
}

// The slot of the run's table of loaded instruments, for a test to place an instrument in.
inline PatchInstrument*& loadedSlot(LoadedBank** banks, int bank, int slot) {
    if (!banks[bank]) banks[bank] = static_cast<LoadedBank*>(std::calloc(1, sizeof(LoadedBank)));
    return banks[bank]->instruments[slot];
}
inline PatchInstrument*& toneSlot(int bank, int program) {
    return loadedSlot(test_run().synth.instruments.tone, bank, program);
}
inline PatchInstrument*& drumSlot(int set, int note) {
    return loadedSlot(test_run().synth.instruments.drum, set, note);
}

// Gives the synthesis `rate` and the channels of `encoding` for the lifetime of the object.
struct Output {
    explicit Output(int32_t rate = 44100, int32_t encoding = Stereo16)
        : previousRate(state().outputRate), previousMono(state().mono) {
        setTiming(state(), state().controlRatio, rate);
        state().mono = encoding & EncodingMono;
    }
    ~Output() {
        setTiming(state(), state().controlRatio, previousRate);
        state().mono = previousMono;
    }
    int32_t previousRate;
    bool previousMono;
};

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
        DumbInterface allocations;
        record.data = allocSampleData(allocations, count);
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
        record.references = 1;  // the test's own
    }
    std::vector<PatchSample> records;
    PatchInstrument record;
};

// Fresh channels, all voices free, master gain 1.
inline void resetSynth() {
    state().masterGain = 1.0f;
    state().cutCount = 0;
    state().lostCount = 0;
    resetChannels(state());
}

// A voice playing `sample` from position 0 with `step`, as a note start leaves it but
// without the instrument lookup.
inline VoiceState& playingVoice(int index, PatchSample& sample, int32_t step) {
    VoiceState& voice = state().voices[index];
    voice = VoiceState{};
    voice.status = VoiceHeld;
    state().voicesInUse = std::max(state().voicesInUse, index + 1);
    voice.sample = &sample;
    voice.sampleStep = step;
    voice.panMode = PanCentred;
    return voice;
}

}  // namespace synth_test
