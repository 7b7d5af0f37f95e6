// Mixing one voice into the mix buffer: the mixers and their destinations, the control
// periods of the stepped mixers, the fade of a killed voice, the envelope stages and the
// tremolo.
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
    VoiceMixerTest() : sample(std::vector<int16_t>(200, 1)) { sample.record.sampleRate = 0; }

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
        renderVoice(synthesis, buffer.data(), v, 3);
        EXPECT_EQ(std::vector<int32_t>(buffer.begin(), buffer.begin() + 6), c.expected) << c.name;
        EXPECT_EQ(buffer[6], 0) << c.name;
    }
}

TEST_F(VoiceMixerTest, SteppedGainsChangeEveryControlPeriodAcrossCalls) {
    synthesis.controlRatio = 22;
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
            renderVoice(synthesis, buffer.data() + call * 10 * width, v, 10);

        // The first call updates before its first frame; the next update comes after 22
        // frames of the voice, in the third call.
        for (int32_t frame = 0; frame < 30; ++frame)
            for (int32_t side = 0; side < width; ++side)
                EXPECT_EQ(buffer[frame * width + side], frame < 22 ? first : second)
                    << encoding << " frame " << frame;
        EXPECT_EQ(v.controlCountdown, 14);
    }
}

TEST_F(VoiceMixerTest, EnvelopeEndingInAStretchLeavesTheRestSilent) {
    synthesis.mono = (Mono16) & EncodingMono;
    synthesis.controlRatio = 22;
    sample.record.modes = ModeEnvelope;
    VoiceState& v = voice(VoiceReleasing, PanCentred, 50, 0);
    v.envelopeNextStage = 6;  // in the last stage
    v.envelopeLevel = 1000;
    v.envelopeGoal = 0;
    v.envelopeStep = -4000;
    v.controlCountdown = 5;

    std::vector<int32_t> buffer(30, 0);
    renderVoice(synthesis, buffer.data(), v, 30);
    for (int32_t frame = 0; frame < 30; ++frame)
        EXPECT_EQ(buffer[frame], frame < 5 ? 50 : 0) << frame;
    EXPECT_EQ(v.status, VoiceIdle);
    EXPECT_EQ(capture.shownNotes, std::vector<int32_t>{0});
}

TEST_F(VoiceMixerTest, KilledVoicesFadeOverTwentyFrames) {
    struct Case {
        const char* name;
        int32_t encoding;
        int32_t panMode;
        int32_t left;
        int32_t right;
        int32_t width;
        std::vector<int32_t> leftSide;   // per frame, value of the left (or only) side
        std::vector<int32_t> rightSide;  // per frame, value of the right side
    };
    auto steps = [](int32_t from, int32_t by, int32_t count) {
        std::vector<int32_t> values;
        for (int32_t i = 0; i < 20; ++i) values.push_back(i < count ? from + by * i : 0);
        return values;
    };
    const std::vector<int32_t> silent(20, 0);
    const Case cases[] = {
        {"spread 100, 100", Stereo16, PanSpread, 100, 100, 2, steps(95, -5, 20), steps(95, -5, 20)},
        // The right gain is below the frame count: it stays as it is.
        {"spread 100, 10", Stereo16, PanSpread, 100, 10, 2, steps(95, -5, 20), steps(10, 0, 20)},
        // Gains 9 down to 0; then the gain would be negative and the fade stops.
        {"centred 10", Stereo16, PanCentred, 10, 0, 2, steps(9, -1, 10), steps(9, -1, 10)},
        {"hard right 10", Stereo16, PanHardRight, 10, 0, 2, silent, steps(9, -1, 10)},
        {"hard left 10", Stereo16, PanHardLeft, 10, 0, 2, steps(9, -1, 10), silent},
        {"mono 10", Mono16, PanSpread, 10, 500, 1, steps(9, -1, 10), {}},
    };
    // In one stretch, or cut into short stretches by events: the fade goes on where the last
    // stretch left it, and the voice stays taken until its twentieth frame.
    const std::vector<std::vector<int32_t>> stretchings = {{100}, {2, 98}, {1, 6, 5, 30}};
    for (const Case& c : cases) {
        for (const std::vector<int32_t>& stretches : stretchings) {
            std::string name = std::string(c.name) + ", stretches from " +
                               std::to_string(stretches[0]);
            synthesis.mono = (c.encoding) & EncodingMono;
            VoiceState& v = voice(VoiceDying, c.panMode, c.left, c.right);
            std::vector<int32_t> buffer(100 * c.width, 0);
            int32_t at = 0;
            for (int32_t frames : stretches) {
                renderVoice(synthesis, buffer.data() + at * c.width, v, frames);
                at += frames;
                EXPECT_EQ(v.status, at < 20 ? VoiceDying : VoiceIdle) << name << " at " << at;
            }
            std::vector<int32_t> left, right;
            for (int32_t frame = 0; frame < 20; ++frame) {
                left.push_back(buffer[frame * c.width]);
                if (c.width == 2) right.push_back(buffer[frame * 2 + 1]);
            }
            EXPECT_EQ(left, c.leftSide) << name;
            EXPECT_EQ(right, c.rightSide) << name;
            EXPECT_EQ(buffer[20 * c.width], 0) << name;
        }
    }
    EXPECT_TRUE(capture.shownNotes.empty());

    // Killed again while it fades, a voice fades on from where it is.
    synthesis.mono = (Mono16) & EncodingMono;
    VoiceState& again = voice(VoiceHeld, PanCentred, 40, 0);
    killVoice(synthesis, again);
    std::vector<int32_t> faded(20, 0);
    renderVoice(synthesis, faded.data(), again, 5);
    killVoice(synthesis, again);
    renderVoice(synthesis, faded.data() + 5, again, 15);
    EXPECT_EQ(faded, steps(38, -2, 20));
    EXPECT_EQ(again.status, VoiceIdle);

    // A killed voice whose data has ended adds nothing and is freed.
    VoiceState& ended = voice(VoiceDying, PanCentred, 100, 0);
    ended.samplePosition = sample.record.dataLength;
    std::vector<int32_t> buffer(40, 0);
    renderVoice(synthesis, buffer.data(), ended, 20);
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
