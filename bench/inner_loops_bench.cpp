// The engine's inner loops one by one, in nanoseconds of CPU time per output value: the eight
// mixers (a value is one 32-bit value added into the mix buffer), the six resampling loops (a
// value is one interpolated 16-bit sample) and the seven converters (a value is one mix value
// converted). Google Benchmark options apply (--benchmark_filter=..., --benchmark_min_time=...).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/control/control_interface.h"
#include "engine/instruments/sample_data.h"
#include "engine/synth/resampler.h"
#include "engine/synth/voice_mixer.h"
#include "engine/synth/voice_state.h"
#include "output/converters.h"

namespace {

constexpr int32_t Frames = 4096;

uint32_t nextRandom() {
    static uint32_t seed = 12345;
    seed = seed * 1664525u + 1013904223u;
    return seed;
}

// The values of a recorded note: a decaying mix of partials with some noise.
struct BenchSample {
    explicit BenchSample(int32_t count) : record{} {
        bench::QuietInterface allocations;
        record.data = allocSampleData(allocations, count);
        for (int32_t i = 0; i < count; ++i)
            record.data[i] = int16_t(20000 * std::sin(i * 0.031) * std::exp(-i * 1e-5) +
                                     int32_t(nextRandom() >> 22) - 512);
        fillSampleGuards(record.data, count);
        record.dataLength = count << 12;
        record.rootFreq = 440000;
        record.volume = 1.0f;
        record.vibratoDepth = 70;
        for (int k = 0; k < 6; ++k) record.envelopeOffset[k] = 250 << 22;
    }
    ~BenchSample() { freeSampleData(record.data); }
    PatchSample record;
};

// The synthesis of one song at 44100 Hz stereo with the control ratio derived for that rate.
SynthesisState& synthesis() {
    static SynthesisState& s = [] () -> SynthesisState& {
        static bench::QuietInterface quiet;
        auto* state = new SynthesisState(MaxVoices);
        state->ui = &quiet;
        state->outputRate = 44100;
        state->controlRatio = 22;
        return *state;
    }();
    return s;
}

void countValues(benchmark::State& state, int64_t valuesPerCall) {
    state.counters["values"] = double(valuesPerCall);
}

// Mixers -------------------------------------------------------------------------------------

using Mixer = void (*)(SynthesisState&, const int16_t*, int32_t*, VoiceState&, int32_t);

void mixer(benchmark::State& state, Mixer mix, int32_t valuesPerFrame, bool stepped) {
    SynthesisState& s = synthesis();
    BenchSample sample(16);
    sample.record.modes = ModeEnvelope;
    std::vector<int16_t> samples(Frames);
    for (int16_t& s : samples) s = int16_t(nextRandom() >> 16);
    std::vector<int32_t> mix32(2 * Frames);
    VoiceState voice{};
    voice.status = VoiceHeld;
    voice.sample = &sample.record;
    voice.leftAmplitude = 0.6f;
    voice.rightAmplitude = 0.4f;
    voice.panMode = PanSpread;
    voice.leftGain = 2500;
    voice.rightGain = 1700;
    for (auto _ : state) {
        if (stepped) {
            // An envelope that keeps rising slowly: a gain update every control period.
            voice.envelopeLevel = 20 << 22;
            voice.envelopeGoal = 250 << 22;
            voice.envelopeStep = 1 << 16;
            voice.controlCountdown = 7;
        }
        mix(s, samples.data(), mix32.data(), voice, Frames);
        benchmark::DoNotOptimize(mix32.data());
        benchmark::ClobberMemory();
    }
    countValues(state, int64_t(Frames) * valuesPerFrame);
}

BENCHMARK_CAPTURE(mixer, addMono, addMono, 1, false);
BENCHMARK_CAPTURE(mixer, addSpread, addSpread, 2, false);
BENCHMARK_CAPTURE(mixer, addBothSides, addBothSides, 2, false);
BENCHMARK_CAPTURE(mixer, addOneSide, addOneSide, 1, false);
BENCHMARK_CAPTURE(mixer, addMonoStepped, addMonoStepped, 1, true);
BENCHMARK_CAPTURE(mixer, addSpreadStepped, addSpreadStepped, 2, true);
BENCHMARK_CAPTURE(mixer, addBothSidesStepped, addBothSidesStepped, 2, true);
BENCHMARK_CAPTURE(mixer, addOneSideStepped, addOneSideStepped, 1, true);

// Resampling loops ---------------------------------------------------------------------------

using Loop = int32_t (*)(SynthesisState&, VoiceState&, int16_t*, int32_t);

// Each call produces 4096 values from the same starting state, at a step of 1.37 (a note a
// little above the recording): a long sample, and a loop short enough to be turned or wrapped
// a few times per call.
void resampling(benchmark::State& state, Loop play, uint8_t modes, bool vibrato) {
    SynthesisState& s = synthesis();
    BenchSample sample(40000);
    sample.record.modes = modes;
    sample.record.loopStart = 10000 << 12;
    sample.record.loopEnd = 12500 << 12;
    sample.record.sampleRate = 60417;  // 60417 / 44100 = 1.37
    VoiceState voice{};
    voice.sample = &sample.record;
    voice.frequency = 440000;
    voice.noteFrequency = 440000;
    int32_t produced = 0;
    for (auto _ : state) {
        voice.status = VoiceHeld;
        voice.samplePosition = 8000 << 12;
        voice.sampleStep = 5611;
        voice.vibratoPeriod = vibrato ? 291 : 0;
        voice.vibratoCountdown = 100;
        produced = play(s, voice, s.voiceSampleBuffer, Frames);
        benchmark::DoNotOptimize(s.voiceSampleBuffer);
        benchmark::ClobberMemory();
    }
    if (produced != Frames) state.SkipWithError("the loop did not produce every value");
    countValues(state, Frames);
}

BENCHMARK_CAPTURE(resampling, playToEnd, playToEnd, 0, false);
BENCHMARK_CAPTURE(resampling, playLoop, playLoop, ModeLoop, false);
BENCHMARK_CAPTURE(resampling, playBidirectional, playBidirectional, ModeLoop | ModeBidirectional,
                  false);
BENCHMARK_CAPTURE(resampling, playToEndVibrato, playToEndVibrato, 0, true);
BENCHMARK_CAPTURE(resampling, playLoopVibrato, playLoopVibrato, ModeLoop, true);
BENCHMARK_CAPTURE(resampling, playBidirectionalVibrato, playBidirectionalVibrato,
                  ModeLoop | ModeBidirectional, true);

// Converters ---------------------------------------------------------------------------------

// Converts one stereo block in place. The block is converted again and again, so from the
// second call on it holds the previous output read as mix values: the converters do the same
// work whatever the values are.
void converter(benchmark::State& state, SampleConverter convert) {
    std::vector<int32_t> block(2 * Frames);
    for (int32_t& value : block) value = int32_t(nextRandom()) >> 2;
    for (auto _ : state) {
        convert(block.data(), int32_t(block.size()));
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    countValues(state, int64_t(block.size()));
}

BENCHMARK_CAPTURE(converter, toSigned16, toSigned16);
BENCHMARK_CAPTURE(converter, toUnsigned16, toUnsigned16);
BENCHMARK_CAPTURE(converter, toSigned16Swapped, toSigned16Swapped);
BENCHMARK_CAPTURE(converter, toUnsigned16Swapped, toUnsigned16Swapped);
BENCHMARK_CAPTURE(converter, toSigned8, toSigned8);
BENCHMARK_CAPTURE(converter, toUnsigned8, toUnsigned8);
BENCHMARK_CAPTURE(converter, toULaw, toULaw);

// Prints each benchmark as CPU nanoseconds per output value.
class PerValueReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        if (!headerPrinted_) {
            std::printf("%-36s %12s %14s\n", "inner loop", "ns / value", "ns / call");
            headerPrinted_ = true;
        }
        for (const Run& run : runs) {
            if (run.error_occurred) {
                std::printf("%-36s %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                continue;
            }
            double perCall = run.GetAdjustedCPUTime() *
                             benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                             benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto values = run.counters.find("values");
            double perValue = values != run.counters.end() ? perCall / values->second.value : 0;
            std::printf("%-36s %12.3f %14.0f\n", run.benchmark_name().c_str(), perValue, perCall);
        }
        std::fflush(stdout);
    }

private:
    bool headerPrinted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PerValueReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
