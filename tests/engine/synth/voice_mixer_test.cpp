// Mixing one voice into the mix buffer: the mixers and their destinations, the ramps of the
// gains over the control periods and after a change, the fade of a killed voice, the envelope
// stages and the tremolo.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/synth/voice_mixer.h"
#include "tests/engine/synth/synth_test_support.h"
#include "tests/support/capture_interface.h"

using namespace synth_test;

namespace {
SynthesisState& synthesis = state();
}  // namespace

namespace {

// Pre-resampled data is handed to the mixer as it is, so the mixed values are exactly
// gain * data.
struct VoiceMixerTest : ::testing::Test {
    VoiceMixerTest() : sample(std::vector<int16_t>(400, 1)) { sample.record.sampleRate = 0; }

    VoiceState& voice(uint8_t status, int32_t panMode, int32_t left, int32_t right) {
        VoiceState& v = playingVoice(0, sample.record, 0);
        v.status = status;
        v.panMode = panMode;
        v.leftGain = left;
        v.rightGain = right;
        return v;
    }

    CaptureInterface capture;
    Output output;
    Sample sample;
};

int32_t wrapped(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// Frame k (0 .. length - 1) of a ramp from `from` to `to` over `length` frames, by its rule.
int32_t rampGain(int32_t from, int32_t to, int32_t k, int32_t length) {
    int32_t weight = int32_t((int64_t(k + 1) << 16) / length);
    return from + (((to - from) * weight) >> 16);
}

}  // namespace

TEST_F(VoiceMixerTest, ConstantMixersAddIntoTheirSidesAndWrap) {
    const std::vector<int16_t> data = {32767, -2000, 3};
    Sample three(data);
    three.record.sampleRate = 0;
    const int32_t top = wrapped(int64_t(INT32_MAX) + 8191 * 32767);
    struct Case {
        const char* name;
        int32_t encoding;
        int32_t panMode;
        std::vector<int32_t> expected;  // the first 6 values; value 0 starts at INT32_MAX
    };
    const Case cases[] = {
        {"mono, whatever the pan mode", Mono16, PanSpread, {top, -16382000, 24573, 0, 0, 0}},
        {"spread", Stereo16, PanSpread, {top, 229369, -16382000, -14000, 24573, 21}},
        {"centred", Stereo16, PanCentred,
         {top, 268394497, -16382000, -16382000, 24573, 24573}},
        {"hard left", Stereo16, PanHardLeft, {top, 0, -16382000, 0, 24573, 0}},
        {"hard right", Stereo16, PanHardRight, {INT32_MAX, 268394497, 0, -16382000, 0, 24573}},
    };
    for (const Case& c : cases) {
        synthesis.mono = (c.encoding) & EncodingMono;
        VoiceState& v = playingVoice(0, three.record, 0);
        v.panMode = c.panMode;
        v.leftGain = 8191;
        v.rightGain = 7;
        std::vector<int32_t> buffer(8, 0);
        buffer[0] = INT32_MAX;
        renderVoice(synthesis, buffer.data(), nullptr, v, 3);
        EXPECT_EQ(std::vector<int32_t>(buffer.begin(), buffer.begin() + 6), c.expected) << c.name;
        EXPECT_EQ(buffer[6], 0) << c.name;
    }
}

// After each update the gain ramps over the control period from where it was to the new one:
// the first call updates before its first frame, the next update comes after 22 frames of the
// voice, in the third call.
TEST_F(VoiceMixerTest, SteppedGainsRampEveryControlPeriodAcrossCalls) {
    setTiming(synthesis, 22, 44100);
    sample.record.modes = ModeEnvelope;
    const int32_t first = int32_t(levelCurve[1] * 4096.0f);
    const int32_t second = int32_t(levelCurve[2] * 4096.0f);
    for (int32_t encoding : {Mono16, Stereo16}) {
        synthesis.mono = (encoding) & EncodingMono;
        VoiceState& v = voice(VoiceHeld, PanCentred, 0, 0);
        v.leftAmplitude = 1.0f;
        v.envelopeLevel = 0;
        v.envelopeGoal = 255 << 22;
        v.envelopeStep = 1 << 23;  // one level-curve entry per control period
        v.controlCountdown = 0;

        int32_t width = encoding == Mono16 ? 1 : 2;
        std::vector<int32_t> buffer(30 * width, 0);
        for (int32_t call = 0; call < 3; ++call)
            renderVoice(synthesis, buffer.data() + call * 10 * width, nullptr, v, 10);

        for (int32_t frame = 0; frame < 30; ++frame) {
            int32_t gain = frame < 22 ? rampGain(0, first, frame, 22)
                                      : rampGain(first, second, frame - 22, 22);
            for (int32_t side = 0; side < width; ++side)
                EXPECT_EQ(buffer[frame * width + side], gain) << encoding << " frame " << frame;
        }
        EXPECT_EQ(buffer[21 * width], first);
        EXPECT_EQ(v.controlCountdown, 14);
    }
}

// A controller event changes a held note's gains between updates: they ramp over a control
// period from that frame on, from the pan mode's sides to the new ones, and then hold.
TEST_F(VoiceMixerTest, AChangeOfGainsRampsOverAControlPeriod) {
    setTiming(synthesis, 22, 44100);
    synthesis.mono = false;
    VoiceState& v = voice(VoiceHeld, PanHardLeft, 1000, 0);
    std::vector<int32_t> buffer(2 * 40, 0);
    renderVoice(synthesis, buffer.data(), nullptr, v, 5);
    int32_t reached[MixSides];
    reachedGains(synthesis, v, reached);
    v.panMode = PanSpread;  // as a pan change to the right of the centre leaves it
    v.leftGain = 300;
    v.rightGain = 700;
    rampFrom(synthesis, v, reached);
    renderVoice(synthesis, buffer.data() + 2 * 5, nullptr, v, 35);
    for (int32_t frame = 0; frame < 40; ++frame) {
        int32_t k = frame - 5;
        int32_t left = k < 0 ? 1000 : k < 22 ? rampGain(1000, 300, k, 22) : 300;
        int32_t right = k < 0 ? 0 : k < 22 ? rampGain(0, 700, k, 22) : 700;
        EXPECT_EQ(buffer[2 * frame], left) << "frame " << frame;
        EXPECT_EQ(buffer[2 * frame + 1], right) << "frame " << frame;
    }
}

TEST_F(VoiceMixerTest, EnvelopeEndingInAStretchLeavesTheRestSilent) {
    synthesis.mono = (Mono16) & EncodingMono;
    setTiming(synthesis, 22, 44100);
    sample.record.modes = ModeEnvelope;
    VoiceState& v = voice(VoiceReleasing, PanCentred, 50, 0);
    v.envelopeNextStage = 6;  // in the last stage
    v.envelopeLevel = 1000;
    v.envelopeGoal = 0;
    v.envelopeStep = -4000;
    v.controlCountdown = 5;

    std::vector<int32_t> buffer(30, 0);
    renderVoice(synthesis, buffer.data(), nullptr, v, 30);
    for (int32_t frame = 0; frame < 30; ++frame)
        EXPECT_EQ(buffer[frame], frame < 5 ? 50 : 0) << frame;
    EXPECT_EQ(v.status, VoiceIdle);
    EXPECT_EQ(capture.shownNotes, std::vector<int32_t>{0});
}

// A killed voice's gains ramp from where they are to 0 over 5 ms (221 frames at 44100 Hz), in
// every pan mode, however events cut the frames into stretches; it stays taken until then.
TEST_F(VoiceMixerTest, KilledVoicesFadeOverFiveMilliseconds) {
    setTiming(synthesis, 22, 44100);
    const int32_t length = 221;
    ASSERT_EQ(synthesis.fadeRamp.length, length);
    struct Case {
        const char* name;
        int32_t encoding;
        int32_t panMode;
        int32_t left, right;          // the voice's gains
        int32_t fromLeft, fromRight;  // where the two sides' fades start
    };
    const Case cases[] = {
        {"spread", Stereo16, PanSpread, 8000, 100, 8000, 100},
        {"centred", Stereo16, PanCentred, 5000, 0, 5000, 5000},
        {"hard left", Stereo16, PanHardLeft, 5000, 0, 5000, 0},
        {"hard right", Stereo16, PanHardRight, 5000, 0, 0, 5000},
        {"mono", Mono16, PanSpread, 3000, 500, 3000, 0},
    };
    const std::vector<std::vector<int32_t>> stretchings = {{300}, {2, 298}, {1, 6, 5, 100, 188}};
    for (const Case& c : cases) {
        for (const std::vector<int32_t>& stretches : stretchings) {
            std::string name = std::string(c.name) + ", stretches from " +
                               std::to_string(stretches[0]);
            synthesis.mono = (c.encoding) & EncodingMono;
            int32_t width = synthesis.mono ? 1 : 2;
            VoiceState& v = voice(VoiceHeld, c.panMode, c.left, c.right);
            killVoice(synthesis, v);
            std::vector<int32_t> buffer(300 * width, 0);
            int32_t at = 0;
            for (int32_t frames : stretches) {
                renderVoice(synthesis, buffer.data() + at * width, nullptr, v, frames);
                at += frames;
                ASSERT_EQ(v.status, at < length ? VoiceDying : VoiceIdle) << name << " at " << at;
            }
            for (int32_t frame = 0; frame < 300; ++frame) {
                bool fading = frame < length;
                int32_t left = fading ? rampGain(c.fromLeft, 0, frame, length) : 0;
                int32_t right = fading ? rampGain(c.fromRight, 0, frame, length) : 0;
                ASSERT_EQ(buffer[frame * width], left) << name << " frame " << frame;
                if (width == 2) {
                    ASSERT_EQ(buffer[frame * 2 + 1], right) << name << " frame " << frame;
                }
            }
        }
    }
    // Only the kill showed the voice.
    EXPECT_EQ(capture.shownNotes, std::vector<int32_t>(15, 0));

    // Killed again while it fades, a voice fades on from where it is.
    synthesis.mono = true;
    VoiceState& again = voice(VoiceHeld, PanCentred, 4000, 0);
    killVoice(synthesis, again);
    std::vector<int32_t> faded(length, 0);
    renderVoice(synthesis, faded.data(), nullptr, again, 50);
    killVoice(synthesis, again);
    renderVoice(synthesis, faded.data() + 50, nullptr, again, length - 50);
    for (int32_t frame = 0; frame < length; ++frame)
        ASSERT_EQ(faded[frame], rampGain(4000, 0, frame, length)) << frame;
    EXPECT_EQ(again.status, VoiceIdle);

    // A killed voice whose data has ended adds nothing and is freed.
    VoiceState& ended = voice(VoiceHeld, PanCentred, 100, 0);
    killVoice(synthesis, ended);
    ended.samplePosition = sample.record.dataLength;
    std::vector<int32_t> buffer(40, 0);
    renderVoice(synthesis, buffer.data(), nullptr, ended, 20);
    EXPECT_EQ(buffer, std::vector<int32_t>(40, 0));
    EXPECT_EQ(ended.status, VoiceIdle);
}

TEST_F(VoiceMixerTest, EnvelopeStagesPassHoldAndEnd) {
    PatchSample& s = sample.record;
    s.modes = ModeEnvelope;
    int32_t offsets[6] = {0, 100 << 22, 100 << 22, 50 << 22, 50 << 22, 0};
    int32_t rates[6] = {1 << 20, 2 << 20, 3 << 20, 4 << 20, 5 << 20, 6 << 20};
    for (int i = 0; i < 6; ++i) s.envelopeOffset[i] = offsets[i], s.envelopeRate[i] = rates[i];

    // Stage 0 has nothing to do from level 0 and is passed over.
    VoiceState& v = voice(VoiceHeld, PanCentred, 0, 0);
    v.envelopeNextStage = 0;
    v.envelopeLevel = 0;
    EXPECT_EQ(nextEnvelopeStage(synthesis, v), 0);
    EXPECT_EQ(v.envelopeNextStage, 2);
    EXPECT_EQ(v.envelopeGoal, 100 << 22);
    EXPECT_EQ(v.envelopeStep, 2 << 20);

    // Reaching the goal sets the level to it; stage 2 has nothing to do, and a held voice
    // then holds its level.
    v.envelopeLevel = (100 << 22) - 1;
    EXPECT_EQ(stepEnvelope(synthesis, v), 0);
    EXPECT_EQ(v.envelopeLevel, 100 << 22);
    EXPECT_EQ(v.envelopeStep, 0);
    EXPECT_EQ(v.envelopeNextStage, 3);

    // Released: the release stages go down, and after stage 5 the voice is freed.
    v.status = VoiceReleasing;
    EXPECT_EQ(nextEnvelopeStage(synthesis, v), 0);
    EXPECT_EQ(v.envelopeStep, -(4 << 20));
    v.envelopeLevel = 50 << 22;
    v.envelopeNextStage = 5;
    EXPECT_EQ(nextEnvelopeStage(synthesis, v), 0);
    EXPECT_EQ(v.envelopeStep, -(6 << 20));
    v.envelopeLevel = 10;
    EXPECT_EQ(stepEnvelope(synthesis, v), 1);
    EXPECT_EQ(v.status, VoiceIdle);
    EXPECT_EQ(capture.shownNotes, std::vector<int32_t>{0});

    // A dying voice is freed without display.
    VoiceState& dying = voice(VoiceDying, PanCentred, 0, 0);
    dying.envelopeNextStage = 6;
    EXPECT_EQ(nextEnvelopeStage(synthesis, dying), 1);
    EXPECT_EQ(capture.shownNotes, std::vector<int32_t>{0});
}

TEST_F(VoiceMixerTest, TremoloFactorFollowsTheSineAndTheSweep) {
    sample.record.tremoloDepth = 255;  // depth 32640: the factor goes down to 0.50195
    VoiceState& v = voice(VoiceHeld, PanCentred, 0, 0);
    v.tremoloAngleStep = 8192;  // a quarter cycle per control period
    const float expected[] = {0.501953125f, 0.7509765625f, 1.0f, 0.7509765625f};
    for (float factor : expected) {
        stepTremolo(v);
        EXPECT_FLOAT_EQ(v.tremoloFactor, factor);
    }

    // The sweep scales the depth until its level reaches 65536.
    VoiceState& sweeping = voice(VoiceHeld, PanCentred, 0, 0);
    sweeping.tremoloAngleStep = 8192;
    sweeping.tremoloSweepStep = 32768;
    stepTremolo(sweeping);
    EXPECT_FLOAT_EQ(sweeping.tremoloFactor, 1.0f - 2.0f * 16320 / 131072);
    sweeping.tremoloAngle = 0;
    stepTremolo(sweeping);
    EXPECT_EQ(sweeping.tremoloSweepStep, 0);
    EXPECT_FLOAT_EQ(sweeping.tremoloFactor, 0.501953125f);

    // The angle wraps modulo 2^32, on a cycle boundary.
    sweeping.tremoloAngle = INT32_MAX;
    sweeping.tremoloAngleStep = 8193;
    stepTremolo(sweeping);
    EXPECT_EQ(sweeping.tremoloAngle, INT32_MIN + 8192);
    EXPECT_FLOAT_EQ(sweeping.tremoloFactor, 0.501953125f);
}

// Within a call, the updates that would change neither the gains nor the envelope stage pass
// at once, also the one that ends the ramp of a change; in a call of one frame none can, every
// update is done as it comes. A voice rendered in one call must give the very values, sends
// included, and end in the same state as the same voice rendered frame by frame.
TEST_F(VoiceMixerTest, UpdatesPassedAtOnceMixAsUpdatesOneByOne) {
    std::vector<int16_t> data;
    for (int32_t i = 0; i < 3000; ++i) data.push_back(int16_t((i * 7919) % 20001 - 10000));
    Sample varied(data);
    varied.record.sampleRate = 0;
    varied.record.modes = ModeEnvelope;
    varied.record.tremoloDepth = 200;
    for (int32_t stage = 0; stage < 6; ++stage) {
        varied.record.envelopeRate[stage] = 1 << 19;
        varied.record.envelopeOffset[stage] = stage < 3 ? 200 << 22 : 0;
    }
    constexpr int32_t Top = 255 << 22;
    struct Case {
        const char* name;
        int32_t ratio, encoding, panMode;
        uint8_t status;
        int32_t level, goal, step, nextStage;
        int32_t tremoloStep = 0;
        int32_t countdown = 0;
        bool rampFromSilence = false;  // an event's ramp runs as the call begins
    };
    const Case cases[] = {
        {"attack over many curve entries", 22, Stereo16, PanCentred, VoiceHeld, 0, Top, 1 << 20, 1},
        {"decay, mono", 22, Mono16, PanSpread, VoiceHeld, Top, 100 << 22, -(1 << 19), 2},
        {"attack into the held stage", 22, Stereo16, PanSpread, VoiceHeld, 190 << 22, 200 << 22,
         1 << 18, 3, 0, 7},
        {"release to the end of the envelope", 22, Stereo16, PanHardRight, VoiceReleasing,
         40 << 22, 0, -(1 << 20), 6},
        {"release into the next stage", 22, Stereo16, PanHardLeft, VoiceReleasing, 100 << 22,
         60 << 22, -(1 << 19), 4},
        {"a period of one frame", 1, Stereo16, PanCentred, VoiceHeld, 0, Top, 1 << 15, 1},
        {"the longest period", 255, Stereo16, PanSpread, VoiceHeld, 0, Top, 3 << 21, 1},
        {"8000 Hz", 4, Stereo16, PanCentred, VoiceHeld, 10 << 22, Top, 1 << 17, 1, 0, 3},
        {"below the curve", 22, Stereo16, PanCentred, VoiceHeld, -(1 << 25), 1 << 24, 1 << 20, 1},
        {"above the curve", 22, Stereo16, PanCentred, VoiceHeld, Top, INT32_MAX - 9, 1 << 23, 1},
        {"down from above the curve", 22, Mono16, PanCentred, VoiceReleasing, INT32_MAX - 9,
         -(1 << 26), -(1 << 24), 6},
        {"a goal on a curve entry's edge", 22, Stereo16, PanCentred, VoiceHeld, 0, 37 << 23,
         1 << 21, 1},
        {"a wrapped rate", 22, Stereo16, PanCentred, VoiceHeld, 0, Top, INT32_MIN, 1},
        {"with tremolo", 22, Stereo16, PanSpread, VoiceHeld, 0, Top, 1 << 19, 1, 700},
        {"tremolo at rest envelope", 22, Stereo16, PanCentred, VoiceHeld, Top, Top, 0, 3, 300},
        {"an event's ramp across the first update", 22, Stereo16, PanSpread, VoiceHeld, 0, Top,
         1 << 16, 1, 0, 7, true},
        {"an event's ramp at 8000 Hz", 4, Mono16, PanCentred, VoiceHeld, Top, 100 << 22,
         -(1 << 15), 2, 0, 3, true},
    };
    synthesis.effects = true;
    synthesis.channels[0].reverbSend = 90;
    synthesis.channels[0].chorusSend = 30;
    for (const Case& c : cases) {
        setTiming(synthesis, c.ratio, 44100);
        synthesis.mono = c.encoding & EncodingMono;
        const int32_t width = synthesis.mono ? 1 : 2;
        auto prepared = [&](int index) -> VoiceState& {
            VoiceState& v = playingVoice(index, varied.record, 0);
            v.status = c.status;
            v.panMode = c.panMode;
            v.leftAmplitude = 0.9f;
            v.rightAmplitude = 0.4f;
            v.envelopeLevel = c.level;
            v.envelopeGoal = c.goal;
            v.envelopeStep = c.step;
            v.envelopeNextStage = c.nextStage;
            v.tremoloAngleStep = c.tremoloStep;
            v.tremoloFactor = 1.0f;
            v.controlCountdown = c.countdown;
            computeGains(synthesis, v);
            if (c.rampFromSilence) {
                const int32_t silence[MixSides] = {0, 0, 0, 0};
                rampFrom(synthesis, v, silence);
            }
            return v;
        };
        constexpr int32_t Frames = 2500;
        std::vector<int32_t> atOnce(Frames * width), oneByOne(Frames * width);
        std::vector<int32_t> atOnceSends(2 * Frames), oneByOneSends(2 * Frames);
        VoiceState& whole = prepared(0);
        renderVoice(synthesis, atOnce.data(), atOnceSends.data(), whole, Frames);
        VoiceState& single = prepared(1);
        for (int32_t frame = 0; frame < Frames && single.status != VoiceIdle; ++frame)
            renderVoice(synthesis, oneByOne.data() + frame * width, oneByOneSends.data() + 2 * frame,
                        single, 1);

        EXPECT_EQ(atOnce, oneByOne) << c.name;
        EXPECT_EQ(atOnceSends, oneByOneSends) << c.name;
        EXPECT_EQ(whole.status, single.status) << c.name;
        EXPECT_EQ(whole.envelopeLevel, single.envelopeLevel) << c.name;
        EXPECT_EQ(whole.envelopeStep, single.envelopeStep) << c.name;
        EXPECT_EQ(whole.envelopeNextStage, single.envelopeNextStage) << c.name;
        EXPECT_EQ(whole.controlCountdown, single.controlCountdown) << c.name;
        EXPECT_EQ(whole.tremoloAngle, single.tremoloAngle) << c.name;
        EXPECT_TRUE(gainsOf(whole) == gainsOf(single)) << c.name;
        EXPECT_EQ(whole.rampFramesLeft, single.rampFramesLeft) << c.name;
    }
}
