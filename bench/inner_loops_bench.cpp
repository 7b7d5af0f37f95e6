// The engine's inner loops one by one, in nanoseconds of CPU time per output value: the mixers
// (a value is one 32-bit value added into the mix buffer), the six resampling loops (a
// value is one interpolated 16-bit sample), the eight converters (a value is one mix value
// converted), runs of one control period with and without a ramp of the gains, and the send
// effects and the limiter (a value is one value of a stereo mix block). Google Benchmark
// options apply (--benchmark_filter=..., --benchmark_min_time=...).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "engine/control/control_interface.h"
#include "engine/effects/limiter_loops.h"
#include "engine/effects/peak_limiter.h"
#include "engine/effects/send_effects.h"
#include "engine/instruments/sample_data.h"
#include "engine/synth/mix_runs.h"
#include "engine/synth/ramp_runs.h"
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
        setTiming(*state, 22, 44100);
        return *state;
    }();
    return s;
}

void countValues(benchmark::State& state, int64_t valuesPerCall) {
    state.counters["values"] = double(valuesPerCall);
}

// Mixers -------------------------------------------------------------------------------------

// A voice mixed with its gains as they stand, or with its envelope updated every control
// period: rising, so that its gains ramp in every period, or resting, so that they stay.
enum class Gains { Constant, Ramping, Steady };

void mixer(benchmark::State& state, bool mono, PanMode panMode, Gains gains) {
    SynthesisState& s = synthesis();
    s.mono = mono;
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
    voice.panMode = panMode;
    voice.leftGain = 2500;
    voice.rightGain = 1700;
    for (auto _ : state) {
        if (gains == Gains::Constant) {
            mixConstant(s, samples.data(), mix32.data(), nullptr, gainsOf(voice), Frames);
        } else {
            voice.envelopeLevel = 20 << 22;
            voice.envelopeGoal = 250 << 22;
            // Rising by a level-curve entry per period, or by less than one (six updates in
            // seven are so in the benchmark songs).
            voice.envelopeStep = gains == Gains::Ramping ? 1 << 23 : 1 << 16;
            voice.controlCountdown = 7;
            mixVoice(s, samples.data(), mix32.data(), nullptr, voice, Frames, true);
        }
        benchmark::DoNotOptimize(mix32.data());
        benchmark::ClobberMemory();
    }
    countValues(state, int64_t(Frames) * (mono ? 1 : 2));
}

BENCHMARK_CAPTURE(mixer, mono, true, PanCentred, Gains::Constant);
BENCHMARK_CAPTURE(mixer, spread, false, PanSpread, Gains::Constant);
BENCHMARK_CAPTURE(mixer, bothSides, false, PanCentred, Gains::Constant);
BENCHMARK_CAPTURE(mixer, oneSide, false, PanHardLeft, Gains::Constant);
BENCHMARK_CAPTURE(mixer, monoSteady, true, PanCentred, Gains::Steady);
BENCHMARK_CAPTURE(mixer, spreadSteady, false, PanSpread, Gains::Steady);
BENCHMARK_CAPTURE(mixer, monoRamping, true, PanCentred, Gains::Ramping);
BENCHMARK_CAPTURE(mixer, spreadRamping, false, PanSpread, Gains::Ramping);
BENCHMARK_CAPTURE(mixer, bothSidesRamping, false, PanCentred, Gains::Ramping);
BENCHMARK_CAPTURE(mixer, oneSideRamping, false, PanHardLeft, Gains::Ramping);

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
BENCHMARK_CAPTURE(converter, toFloat32, toFloat32);

// Each version of the converters that this processor can execute, side by side (registered in
// main()).
void registerConverterVersions() {
    const std::pair<const char*, SampleConverter ConverterVersion::*> formats[] = {
        {"toSigned16", &ConverterVersion::signed16},
        {"toSigned16Swapped", &ConverterVersion::signed16Swapped},
        {"toUnsigned8", &ConverterVersion::unsigned8},
        {"toULaw", &ConverterVersion::ulaw},
        {"toFloat32", &ConverterVersion::float32}};
    for (const ConverterVersion& v : converterVersions())
        for (const auto& [format, member] : formats)
            benchmark::RegisterBenchmark(
                (std::string("converterVersion/") + v.name + "/" + format).c_str(),
                [convert = v.*member](auto& st) { converter(st, convert); });
}

// Runs of one control period (22 frames) as the mixers make them when a voice's gains change:
// ramps from the last gains to the new ones, beside constant runs, over a block.
void controlPeriodRuns(benchmark::State& state, bool ramp, int32_t valuesPerFrame) {
    constexpr int32_t Period = 22;
    RampWeights weights;
    weights.setLength(Period);
    std::vector<int16_t> samples(Frames);
    for (int16_t& s : samples) s = int16_t(nextRandom() >> 16);
    std::vector<int32_t> mix32(2 * Frames);
    for (auto _ : state) {
        for (int32_t at = 0; at + Period <= Frames; at += Period) {
            int32_t* out = mix32.data() + valuesPerFrame * at;
            const int16_t* in = samples.data() + at;
            if (valuesPerFrame == 1)
                ramp ? addRampMono(in, out, 2500, 37, weights.values, Period)
                     : addRunMono(in, out, 2500, Period);
            else
                ramp ? addRampPairs(in, out, 2500, 37, 1700, -20, weights.values, Period)
                     : addRunPairs(in, out, 2500, 1700, Period);
        }
        benchmark::DoNotOptimize(mix32.data());
        benchmark::ClobberMemory();
    }
    countValues(state, int64_t(Frames / Period * Period) * valuesPerFrame);
}

BENCHMARK_CAPTURE(controlPeriodRuns, constantMono, false, 1);
BENCHMARK_CAPTURE(controlPeriodRuns, rampMono, true, 1);
BENCHMARK_CAPTURE(controlPeriodRuns, constantPairs, false, 2);
BENCHMARK_CAPTURE(controlPeriodRuns, rampPairs, true, 2);

// Each version of the runs that this processor can execute, side by side: runs of one
// control period as above, and runs of a whole block (what a voice whose gains stay makes).
// Registered in main(), since the versions are known only at run time.
template <typename Run>
void runsOfLength(benchmark::State& state, Run run, int32_t length, int32_t valuesPerFrame) {
    std::vector<int16_t> samples(Frames);
    for (int16_t& s : samples) s = int16_t(nextRandom() >> 16);
    std::vector<int32_t> mix32(2 * Frames);
    for (auto _ : state) {
        for (int32_t at = 0; at + length <= Frames; at += length)
            run(samples.data() + at, mix32.data() + valuesPerFrame * at, length);
        benchmark::DoNotOptimize(mix32.data());
        benchmark::ClobberMemory();
    }
    countValues(state, int64_t(Frames / length * length) * valuesPerFrame);
}

void registerRunVersions() {
    static RampWeights weights;
    weights.setLength(RampWeights::MaxLength);
    for (int32_t length : {22, Frames}) {
        std::string suffix = "/" + std::to_string(length);
        for (const MixRunVersion& v : mixRunVersions()) {
            std::string name = std::string("runVersion/") + v.name;
            benchmark::RegisterBenchmark((name + "/mono" + suffix).c_str(), [v, length](auto& st) {
                runsOfLength(st, [v](const int16_t* in, int32_t* out, int32_t n) {
                    v.mono(in, out, 2500, n);
                }, length, 1);
            });
            benchmark::RegisterBenchmark((name + "/pairs" + suffix).c_str(), [v, length](auto& st) {
                runsOfLength(st, [v](const int16_t* in, int32_t* out, int32_t n) {
                    v.pairs(in, out, 2500, 1700, n);
                }, length, 2);
            });
            benchmark::RegisterBenchmark((name + "/oneSide" + suffix).c_str(), [v, length](auto& st) {
                runsOfLength(st, [v](const int16_t* in, int32_t* out, int32_t n) {
                    v.oneSide(in, out, 2500, n);
                }, length, 2);
            });
        }
        // Ramps are at most MaxLength frames long.
        int32_t rampLength = std::min(length, RampWeights::MaxLength);
        std::string rampSuffix = "/" + std::to_string(rampLength);
        for (const RampRunVersion& v : rampRunVersions()) {
            std::string name = std::string("rampVersion/") + v.name;
            benchmark::RegisterBenchmark((name + "/mono" + rampSuffix).c_str(), [v, rampLength](auto& st) {
                runsOfLength(st, [v](const int16_t* in, int32_t* out, int32_t n) {
                    v.mono(in, out, 2500, 37, weights.values, n);
                }, rampLength, 1);
            });
            benchmark::RegisterBenchmark((name + "/pairs" + rampSuffix).c_str(), [v, rampLength](auto& st) {
                runsOfLength(st, [v](const int16_t* in, int32_t* out, int32_t n) {
                    v.pairs(in, out, 2500, 37, 1700, -20, weights.values, n);
                }, rampLength, 2);
            });
        }
    }
}

// Send effects and limiter -------------------------------------------------------------------

// One stereo block through the send effects: both sent to, the reverb only, or nothing sent
// once the tails have ended (what a dry song costs).
void sendEffects(benchmark::State& state, bool reverbSent, bool chorusSent) {
    auto effects = std::make_unique<SendEffects>();
    effects->configure(44100, 2);
    std::vector<int32_t> sends(2 * Frames), mix32(2 * Frames);
    for (int32_t& value : sends) value = int32_t(nextRandom()) >> 6;
    for (auto _ : state) {
        effects->process(mix32.data(), sends.data(), reverbSent, chorusSent, Frames);
        benchmark::DoNotOptimize(mix32.data());
        benchmark::ClobberMemory();
    }
    countValues(state, 2 * int64_t(Frames));
}

BENCHMARK_CAPTURE(sendEffects, reverbAndChorus, true, true);
BENCHMARK_CAPTURE(sendEffects, reverb, true, false);
BENCHMARK_CAPTURE(sendEffects, chorus, false, true);
BENCHMARK_CAPTURE(sendEffects, nothingSent, false, false);

// One stereo block and its look-ahead through the limiter: a mix within full scale (the
// usual case: one pass to find the peak), one whose look-ahead is over it (the block is limited
// in place, and the look-ahead, which stays as it was, keeps the gain down at every call), and
// one that the gain applied to the finished mix drives 12 dB over it.
void limiter(benchmark::State& state, double gain, double level,
             const PeakLimiterLoops* loops = nullptr) {
    auto limiter = std::make_unique<PeakLimiter>();
    limiter->configure(44100, 2);
    if (loops) limiter->useLoops(*loops);
    int32_t lookAhead = limiter->lookAheadFrames();
    std::vector<int32_t> block(2 * size_t(Frames + lookAhead));
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = int32_t(PeakLimiter::Ceiling * level * std::sin(double(i) * 0.01));
    for (auto _ : state) {
        limiter->process(block.data(), Frames, lookAhead, gain);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    countValues(state, 2 * int64_t(Frames));
}

struct LimiterCase {
    const char* name;
    double gain, level;
};
constexpr LimiterCase limiterCases[] = {
    {"withinFullScale", 1.0, 0.9}, {"overFullScale", 1.0, 1.8}, {"twelveDecibelsOver", 4.0, 0.9}};

// The cases in the limiter's usual version of its loops, then in each version that this
// processor runs.
void registerLimiterVersions() {
    for (const LimiterCase& c : limiterCases)
        benchmark::RegisterBenchmark((std::string("limiter/") + c.name).c_str(),
                                     [c](auto& st) { limiter(st, c.gain, c.level); });
    for (const PeakLimiterLoops* loops : limiterLoopVersions())
        for (const LimiterCase& c : limiterCases)
            benchmark::RegisterBenchmark(
                (std::string("limiterVersion/") + loops->name + "/" + c.name).c_str(),
                [c, loops](auto& st) { limiter(st, c.gain, c.level, loops); });
}

// Prints each benchmark as CPU nanoseconds per output value.
class PerValueReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        if (!headerPrinted_) {
            std::printf("%-44s %12s %14s\n", "inner loop", "ns / value", "ns / call");
            headerPrinted_ = true;
        }
        for (const Run& run : runs) {
            if (run.error_occurred) {
                std::printf("%-44s %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                continue;
            }
            double perCall = run.GetAdjustedCPUTime() *
                             benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                             benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto values = run.counters.find("values");
            double perValue = values != run.counters.end() ? perCall / values->second.value : 0;
            std::printf("%-44s %12.3f %14.0f\n", run.benchmark_name().c_str(), perValue, perCall);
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
    registerRunVersions();
    registerConverterVersions();
    registerLimiterVersions();
    PerValueReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
