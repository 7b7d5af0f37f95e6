// The resampler: runs to the end of the data, forward and bidirectional loops, vibrato
// updates, pre-resampled data, and the positions and steps the loop points do not expect.
#include <gtest/gtest.h>

#include <vector>

#include "engine/synth/resampler.h"
#include "tests/engine/synth/synth_test_support.h"
#include "tests/support/capture_interface.h"

using namespace synth_test;

namespace {
SynthesisState& synthesis = state();
}  // namespace

namespace {

constexpr int32_t One = 4096;  // 1.0 in positions and steps

// With data[i] = 16 * i, the interpolated value at position p is exactly p >> 8: the output
// shows where each value was taken, in 1/16 of a sample.
constexpr int32_t at(double position) { return int32_t(position * 16); }

std::vector<int32_t> fetch(VoiceState& voice, int32_t frames) {
    const int16_t* values = fetchVoiceSamples(synthesis, voice, &frames);
    return std::vector<int32_t>(values, values + frames);
}

void setLoop(PatchSample& sample, double start, double end, uint8_t modes) {
    sample.loopStart = int32_t(start * One);
    sample.loopEnd = int32_t(end * One);
    sample.modes = modes;
}

}  // namespace

TEST(Resampler, PlaysToTheEndAndFreesTheVoice) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(100, 0, 16));
    VoiceState& voice = playingVoice(3, sample.record, One);

    // 101 values are produced (positions 0 to 100); the last is not handed back.
    std::vector<int32_t> values = fetch(voice, 4096);

    ASSERT_EQ(values.size(), 100u);
    for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(values[i], at(i));
    EXPECT_EQ(voice.status, VoiceIdle);
    EXPECT_EQ(capture.shownNotes, std::vector<int32_t>{3});
}

TEST(Resampler, ForwardLoopWrapsByTheLoopLength) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(100, 0, 16));
    setLoop(sample.record, 10.0, 20.0, ModeLoop);
    VoiceState& voice = playingVoice(0, sample.record, One * 3 / 2);
    voice.samplePosition = int32_t(19.75 * One);

    EXPECT_EQ(fetch(voice, 3), (std::vector<int32_t>{at(19.75), at(11.25), at(12.75)}));
    EXPECT_EQ(voice.samplePosition, int32_t(14.25 * One));
    EXPECT_EQ(voice.status, VoiceHeld);
}

TEST(Resampler, BidirectionalLoopFoldsTheOvershootAndTurns) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(100, 0, 16));
    setLoop(sample.record, 10.0, 20.0, ModeLoop | ModeBidirectional);
    VoiceState& voice = playingVoice(0, sample.record, One * 3 / 2);
    voice.samplePosition = 19 * One;

    EXPECT_EQ(fetch(voice, 3), (std::vector<int32_t>{at(19.0), at(19.5), at(18.0)}));
    EXPECT_EQ(voice.sampleStep, -One * 3 / 2);
    // Down to the start, where it turns forwards again: 16.5 ... 10.5, then 9.0 folds to 11.0.
    std::vector<int32_t> values = fetch(voice, 7);
    EXPECT_EQ(values, (std::vector<int32_t>{at(16.5), at(15.0), at(13.5), at(12.0), at(10.5),
                                            at(11.0), at(12.5)}));
    EXPECT_EQ(voice.sampleStep, One * 3 / 2);
}

TEST(Resampler, BidirectionalLoopIsEnteredFromBeforeItsStart) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(100, 0, 16));
    setLoop(sample.record, 2.0, 5.0, ModeLoop | ModeBidirectional);
    VoiceState& voice = playingVoice(0, sample.record, One);

    EXPECT_EQ(fetch(voice, 10), (std::vector<int32_t>{at(0), at(1), at(2), at(3), at(4), at(5),
                                                     at(4), at(3), at(2), at(3)}));
}

TEST(Resampler, ReleasedLoopWithoutEnvelopePlaysOnToTheEnd) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(100, 0, 16));
    setLoop(sample.record, 10.0, 20.0, ModeLoop);
    VoiceState& voice = playingVoice(0, sample.record, One);

    // Held: 0 ... 20, then back to 11 ... 14.
    std::vector<int32_t> held = fetch(voice, 25);
    EXPECT_EQ(held[20], at(20));
    EXPECT_EQ(held[21], at(11));
    voice.status = VoiceReleasing;

    std::vector<int32_t> released = fetch(voice, 4096);
    ASSERT_EQ(released.size(), 85u);
    EXPECT_EQ(released.front(), at(15));
    EXPECT_EQ(released.back(), at(99));
    EXPECT_EQ(voice.status, VoiceIdle);

    // With an envelope the sample keeps looping after the release.
    VoiceState& enveloped = playingVoice(1, sample.record, One);
    sample.record.modes |= ModeEnvelope;
    enveloped.status = VoiceReleasing;
    EXPECT_EQ(fetch(enveloped, 200).size(), 200u);
    EXPECT_EQ(enveloped.status, VoiceReleasing);
}

TEST(Resampler, VibratoChangesTheStepEveryPeriodInLoopsAndEveryPeriodPlusOneAfter) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(4000, 0, 4));
    setLoop(sample.record, 10.0, 3000.0, ModeLoop);
    sample.record.vibratoDepth = 255;
    VoiceState& voice = playingVoice(0, sample.record, One);
    voice.vibratoPeriod = 10;
    voice.frequency = 440000;

    // Ticks count the step changes: one before the first value, then after every 10 values,
    // across calls.
    struct Call {
        int32_t frames;
        int32_t tick;
        int32_t countdown;
    };
    const Call looping[] = {{25, 3, 5}, {5, 3, 0}, {1, 4, 9}};
    for (const Call& call : looping) {
        fetch(voice, call.frames);
        EXPECT_EQ(voice.vibratoTick, call.tick) << call.frames;
        EXPECT_EQ(voice.vibratoCountdown, call.countdown) << call.frames;
    }
    // Released without envelope: 9 values to the next change, then one every 11 values.
    voice.status = VoiceReleasing;
    const Call toEnd[] = {{9, 4, 0}, {1, 5, 10}, {10, 5, 0}, {12, 7, 10}};
    for (const Call& call : toEnd) {
        fetch(voice, call.frames);
        EXPECT_EQ(voice.vibratoTick, call.tick) << call.frames;
        EXPECT_EQ(voice.vibratoCountdown, call.countdown) << call.frames;
    }
    EXPECT_EQ(voice.status, VoiceReleasing);
}

TEST(Resampler, VibratoLoopKeepsItsStepBetweenChanges) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(4000, 0, 16));
    setLoop(sample.record, 10.0, 3000.0, ModeLoop);
    sample.record.vibratoDepth = 64;
    VoiceState& voice = playingVoice(0, sample.record, One);
    voice.vibratoPeriod = 4;
    voice.vibratoTick = 15;  // the first change goes to tick 16, the top of the sine
    voice.frequency = 440000;

    // Tick 16 bends up by one semitone: step 4096 * 2^(1/12) = 4339 for 4 values; then
    // tick 17 (sine 0.995) gives 4337.
    std::vector<int32_t> values = fetch(voice, 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(values[i], (i * 4339) >> 8) << i;
    EXPECT_EQ(voice.sampleStep, 4337);
    EXPECT_EQ(voice.samplePosition, 4 * 4339 + 4337);
}

TEST(Resampler, VibratoStepsFromTheSineAndTheCache) {
    CaptureInterface capture;
    Output output;
    Sample sample;
    sample.record.vibratoDepth = 64;  // 8192: one semitone at the top of the sine
    VoiceState& voice = playingVoice(0, sample.record, One);
    voice.frequency = 440000;  // unbent step 4096.0

    voice.vibratoTick = 15;
    EXPECT_EQ(stepVibrato(synthesis, voice, false), 4339);  // tick 16: 4096 * 2^(1/12)
    EXPECT_EQ(voice.vibratoSteps[0], 4339);
    voice.vibratoTick = 47;
    EXPECT_EQ(stepVibrato(synthesis, voice, true), -3866);  // tick 48: 4096 / 2^(1/12), backwards
    EXPECT_EQ(voice.vibratoSteps[31], 3866);
    // Tick 15 shares slot 0 with tick 16 and takes its cached step.
    voice.vibratoTick = 14;
    EXPECT_EQ(stepVibrato(synthesis, voice, false), 4339);
    // The tick wraps from 63 to 0; sin 0 leaves the step unbent.
    voice.vibratoTick = 63;
    EXPECT_EQ(stepVibrato(synthesis, voice, false), 4096);
    EXPECT_EQ(voice.vibratoTick, 0);

    // During a sweep the depth grows with the sweep level and nothing is cached.
    VoiceState& sweeping = playingVoice(1, sample.record, One);
    sweeping.frequency = 440000;
    sweeping.vibratoSweepStep = 16384;
    sweeping.vibratoTick = 15;
    EXPECT_EQ(stepVibrato(synthesis, sweeping, false), 4155);  // depth 2048: 4096 * 2^(64/3072)
    EXPECT_EQ(sweeping.vibratoSteps[0], 0);
    EXPECT_EQ(sweeping.vibratoSweepLevel, 16384);
    sweeping.vibratoSweepLevel = 65536 - 16384;
    sweeping.vibratoTick = 15;
    EXPECT_EQ(stepVibrato(synthesis, sweeping, false), 4339);  // the sweep ends at full depth
    EXPECT_EQ(sweeping.vibratoSweepStep, 0);
    EXPECT_EQ(sweeping.vibratoSteps[0], 4339);
}

// The modulation vibrato updates 64 times a 5.5 Hz cycle at the rate the synthesis has at
// each update: a rate changed between two updates times the next one.
TEST(Resampler, ModulationVibratoFollowsTheOutputRate) {
    CaptureInterface capture;
    Sample sample;
    VoiceState& voice = playingVoice(0, sample.record, One);
    voice.frequency = 440000;
    synthesis.channels[0].modulation = 127;
    {
        Output output(44100);
        stepModulation(synthesis, voice);
        EXPECT_EQ(voice.modulationCountdown, 125);      // 44100 / 352, rounded
        EXPECT_EQ(voice.modulationPhase, 66956690u);  // 5.5 * 125 / 44100 of 2^32
    }
    {
        Output output(8000);
        stepModulation(synthesis, voice);
        EXPECT_EQ(voice.modulationCountdown, 23);
        EXPECT_EQ(voice.modulationPhase, 66956690u + 67914170u);
    }
    synthesis.channels[0].modulation = 0;
}

TEST(Resampler, PreResampledDataIsHandedOverDirectly) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(10, 0, 1));
    sample.record.sampleRate = 0;
    VoiceState& voice = playingVoice(2, sample.record, 0);

    int32_t frames = 4;
    EXPECT_EQ(fetchVoiceSamples(synthesis, voice, &frames), sample.record.data);
    EXPECT_EQ(voice.samplePosition, 4 * One);
    frames = 100;
    EXPECT_EQ(fetchVoiceSamples(synthesis, voice, &frames), sample.record.data + 4);
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(voice.status, VoiceIdle);
    EXPECT_EQ(capture.shownNotes, std::vector<int32_t>{2});
}

TEST(Resampler, LoopsShorterThanAStepKeepThePositionInsideTheLoop) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(100, 0, 16));

    // Forward loop 10.0-10.5 with step 2.75: after the way in, the position wraps modulo
    // the loop length (2.75 = 5.5 loop lengths, so it moves by a quarter each value).
    setLoop(sample.record, 10.0, 10.5, ModeLoop);
    VoiceState& forward = playingVoice(0, sample.record, One * 11 / 4);
    std::vector<int32_t> values = fetch(forward, 9);
    EXPECT_EQ(values, (std::vector<int32_t>{at(0), at(2.75), at(5.5), at(8.25), at(10.5),
                                            at(10.25), at(10.0), at(10.25), at(10.0)}));
    for (int32_t value : fetch(forward, 1000)) ASSERT_TRUE(value >= at(10.0) && value <= at(10.5));

    // Bidirectional: the position bounces between the loop points as often as the step
    // asks, whatever the call lengths.
    setLoop(sample.record, 10.0, 10.5, ModeLoop | ModeBidirectional);
    VoiceState& bouncing = playingVoice(1, sample.record, One * 11 / 4);
    values = fetch(bouncing, 6);
    EXPECT_EQ(values, (std::vector<int32_t>{at(0), at(2.75), at(5.5), at(8.25), at(10.0),
                                            at(10.25)}));
    for (int32_t call = 0; call < 50; ++call)
        for (int32_t value : fetch(bouncing, 1 + call % 7))
            ASSERT_TRUE(value >= at(10.0) && value <= at(10.5));
}

TEST(Resampler, LoopPointsOutsideTheDataOrInverted) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(100, 0, 16));

    // A loop whose end is not after its start is played as no loop.
    for (uint8_t modes : {uint8_t(ModeLoop), uint8_t(ModeLoop | ModeBidirectional)}) {
        setLoop(sample.record, 20.0, 20.0, modes);
        VoiceState& voice = playingVoice(0, sample.record, One);
        EXPECT_EQ(fetch(voice, 4096).size(), 100u);
        EXPECT_EQ(voice.status, VoiceIdle);
    }

    // A loop end beyond the data ends the loop with the data.
    setLoop(sample.record, 90.0, 500.0, ModeLoop);
    VoiceState& voice = playingVoice(0, sample.record, One);
    std::vector<int32_t> values = fetch(voice, 120);
    EXPECT_EQ(values[100], 0);       // the guard value after the data ...
    EXPECT_EQ(values[101], at(91));   // ... then back by the loop length 10.0
}

TEST(Resampler, ReleaseAfterTheLoopEndPlaysOnFromTheWrappedPosition) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(100, 0, 16));
    setLoop(sample.record, 10.0, 100.0, ModeLoop);
    VoiceState& voice = playingVoice(0, sample.record, One * 3 / 2);
    voice.samplePosition = 99 * One;
    fetch(voice, 1);
    EXPECT_EQ(voice.samplePosition, int32_t(10.5 * One));

    voice.status = VoiceReleasing;
    std::vector<int32_t> released = fetch(voice, 4096);
    ASSERT_EQ(released.size(), 59u);
    EXPECT_EQ(released.front(), at(10.5));
    EXPECT_EQ(released.back(), at(97.5));
    EXPECT_EQ(voice.status, VoiceIdle);
}

// A forward loop that ends within one step of the largest position a sample can have: the
// position after the loop end does not fit 32 bits, so it is wrapped before it is stored, and
// a note rendered in two calls sounds as it does in one.
TEST(Resampler, ForwardLoopAtTheLargestSampleLengthKeepsItsPhaseAcrossCalls) {
    CaptureInterface capture;
    Output output;
    constexpr int32_t Values = INT32_MAX >> 12;
    Sample sample(ramp(Values, 0, 16));
    setLoop(sample.record, Values - 1000, Values, ModeLoop);
    ASSERT_EQ(sample.record.loopEnd, sample.record.dataLength);
    constexpr int32_t Step = One * 3 / 2;
    // The tenth value is taken 1000 units before the loop end; the position after it lies
    // beyond the largest 32-bit value.
    const int32_t start = sample.record.loopEnd - 1000 - 9 * Step;
    ASSERT_GT(int64_t(sample.record.loopEnd) - 1000 + Step, int64_t(INT32_MAX));

    struct Case {
        const char* name;
        int32_t vibratoPeriod;  // with a depth of 0 the vibrato keeps the step as it is
    };
    for (const Case& c : {Case{"plain", 0}, Case{"vibrato", 1000}}) {
        auto fresh = [&]() -> VoiceState& {
            VoiceState& voice = playingVoice(0, sample.record, Step);
            voice.samplePosition = start;
            voice.frequency = 660000;
            voice.vibratoPeriod = c.vibratoPeriod;
            return voice;
        };
        std::vector<int32_t> whole = fetch(fresh(), 30);

        VoiceState& voice = fresh();
        std::vector<int32_t> split = fetch(voice, 10);
        EXPECT_GE(voice.samplePosition, sample.record.loopStart) << c.name;
        EXPECT_LT(voice.samplePosition, sample.record.loopEnd) << c.name;
        std::vector<int32_t> rest = fetch(voice, 20);
        split.insert(split.end(), rest.begin(), rest.end());
        EXPECT_EQ(split, whole) << c.name;
    }
}

TEST(Resampler, StepOfZeroMovesByTheSmallestStep) {
    CaptureInterface capture;
    Output output;
    Sample sample(ramp(100, 0, 16));
    for (uint8_t modes : {uint8_t(0), uint8_t(ModeLoop), uint8_t(ModeLoop | ModeBidirectional)}) {
        setLoop(sample.record, 10.0, 20.0, modes);
        VoiceState& voice = playingVoice(0, sample.record, 0);
        EXPECT_EQ(fetch(voice, 4096).size(), 4096u) << int(modes);
        EXPECT_EQ(voice.samplePosition, 4096) << int(modes);
    }
}
