// Channel and voice events: starting notes and taking voices, instrument and sample choice,
// panning and amplitudes, gains, pitch bend, release, key pressure and the controller
// follow-ups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/synth/voice_mixer.h"
#include "engine/synth/voice_state.h"
#include "tests/engine/synth/synth_test_support.h"
#include "tests/support/capture_interface.h"

using namespace synth_test;

namespace {
// Initialising this through state() gives the tests 44100 Hz stereo and 40 voices before any
// fixture runs.
SynthesisState& synthesis = state();
}  // namespace

namespace {

// One melodic instrument on program 0 of bank 0, channels reset, 44100 Hz stereo.
struct VoiceEventsTest : ::testing::Test {
    // Members are built in declaration order, so sample exists before instrument copies its
    // record; the copy shares the sample's data.
    VoiceEventsTest() : instrument({sample.record}) {
        synthesis.voiceCount = 40;
        // Bank 0 program 0 is what a melodic channel finds after the reset below.
        toneSlot(0, 0) = &instrument.record;
        resetSynth();
    }
    // Clearing the slot keeps the run's table from pointing at this destroyed instrument in a
    // later use.
    ~VoiceEventsTest() override { toneSlot(0, 0) = nullptr; }

    // A voice already sounding note `note` of channel 15 in `status`, with left gain `gain`.
    VoiceState& sounding(int index, uint8_t status, int32_t gain) {
        // The voice plays the instrument's own copy of the record, so a test changing that copy's
        // modes changes what this voice does.
        VoiceState& voice = playingVoice(index, instrument.records[0], 4096);
        voice.status = status;
        voice.channel = 15;
        // Notes 100 and above are never started by the tests, so a voice still holding one was not
        // taken.
        voice.note = uint8_t(100 + index);
        voice.leftGain = gain;
        return voice;
    }

    CaptureInterface capture;
    Output output;
    Sample sample;
    Instrument instrument;
};

}  // namespace

TEST_F(VoiceEventsTest, NoteOnStartsTheNoteOnTheLowestFreeVoice) {
    synthesis.voices[0].status = VoiceHeld;
    synthesis.voices[0].channel = 5;
    synthesis.voices[0].sample = &instrument.records[0];
    synthesis.voicesInUse = 1;  // as the note start of voice 0 left it
    // Note 69 is 440000, the sample's root, and the sample rate equals the output rate, so the
    // step comes out at 4096, one sample per frame.
    handleNoteOn(synthesis, 0, 69, 100);

    VoiceState& voice = synthesis.voices[1];
    EXPECT_EQ(voice.status, VoiceHeld);
    EXPECT_EQ(voice.channel, 0);
    EXPECT_EQ(voice.note, 69);
    EXPECT_EQ(voice.velocity, 100);
    EXPECT_EQ(voice.sample, &instrument.records[0]);
    EXPECT_EQ(voice.noteFrequency, 440000);
    EXPECT_EQ(voice.sampleStep, 4096);  // recorded at the output rate and at the note's pitch
    EXPECT_EQ(voice.pan, 64);           // the channel's pan is not set: the sample's
    EXPECT_EQ(voice.panMode, PanCentred);
    EXPECT_GT(voice.leftGain, 0);
    EXPECT_EQ(capture.shownNotes, std::vector<int32_t>{1});
}

TEST_F(VoiceEventsTest, WithOneVoiceAHeldVoiceIsKeptAndAReleasedOneTaken) {
    // With a single voice, a held or dying voice is not taken and the new note is lost; a
    // sustaining or releasing one is cut and replaced by note 60.
    synthesis.voiceCount = 1;
    struct Case {
        uint8_t status;
        int32_t lost;
        int32_t cut;
        uint8_t note;  // note of voice 0 afterwards
    };
    const Case cases[] = {
        {VoiceHeld, 1, 0, 100},
        {VoiceDying, 1, 0, 100},
        {VoiceSustaining, 0, 1, 60},
        {VoiceReleasing, 0, 1, 60},
    };
    for (const Case& c : cases) {
        synthesis.lostCount = synthesis.cutCount = 0;
        sounding(0, c.status, 10);
        handleNoteOn(synthesis, 0, 60, 100);
        EXPECT_EQ(synthesis.lostCount, c.lost) << int(c.status);
        EXPECT_EQ(synthesis.cutCount, c.cut) << int(c.status);
        EXPECT_EQ(synthesis.voices[0].note, c.note) << int(c.status);
        // A taken voice fades out in a voice of its own.
        EXPECT_EQ(synthesis.fadingVoices[0].status, c.cut ? VoiceDying : VoiceIdle);
        if (c.cut) {
            EXPECT_EQ(synthesis.fadingVoices[0].note, 100);
        }
        // Freeing every voice gives each case the same starting state.
        freeAllVoices(synthesis);
    }
}

TEST_F(VoiceEventsTest, TheQuietestReleasedVoiceIsTakenTheHighestOfEquals) {
    synthesis.voiceCount = 4;
    // Voices 0 and 1 are both at 50; the spread voice 2 counts as 200 through its right gain, and
    // the held voice 3 is never a candidate, so the tie goes to voice 1.
    sounding(0, VoiceReleasing, 50);
    sounding(1, VoiceSustaining, 50);
    VoiceState& spread = sounding(2, VoiceReleasing, 10);
    spread.panMode = PanSpread;
    spread.rightGain = 200;  // a spread voice is as loud as its louder side
    sounding(3, VoiceHeld, 0);

    handleNoteOn(synthesis, 0, 60, 100);
    EXPECT_EQ(synthesis.voices[1].note, 60);
    EXPECT_EQ(synthesis.voices[1].status, VoiceHeld);
    EXPECT_EQ(synthesis.cutCount, 1);
    // The taken voice is shown freed, then started.
    EXPECT_EQ(capture.shownNotes, (std::vector<int32_t>{1, 1}));
}

TEST_F(VoiceEventsTest, RepeatedNoteKillsTheSoundingVoiceAndStartsAnother) {
    // The second note on the same channel and key kills voice 0, shown once at its start and once
    // when killed, and starts on voice 1.
    handleNoteOn(synthesis, 3, 60, 100);
    handleNoteOn(synthesis, 3, 60, 90);
    EXPECT_EQ(synthesis.voices[0].status, VoiceDying);
    EXPECT_EQ(synthesis.voices[1].status, VoiceHeld);
    EXPECT_EQ(synthesis.voices[1].velocity, 90);
    EXPECT_EQ(capture.shownNotes, (std::vector<int32_t>{0, 0, 1}));
}

TEST_F(VoiceEventsTest, InstrumentsComeFromTheBankThenBankZero) {
    Sample other;
    other.record.fixedNote = 48;
    Instrument drum({other.record});
    Instrument twoSamples({other.record, other.record});
    toneSlot(5, 1) = &drum.record;
    drumSlot(0, 36) = &drum.record;
    drumSlot(0, 38) = &twoSamples.record;
    test_run().synth.instruments.defaultInstrument = &drum.record;
    // Bit 9 makes channel 9 a drum channel, where the note picks the instrument from a drum set
    // and the program does not.
    synthesis.drumChannels = 1 << 9;

    struct Case {
        const char* name;
        int channel;
        int32_t bank;
        int32_t program;
        int note;
        const PatchInstrument* expected;  // null: nothing starts
    };
    // Program -1 selects the default instrument; bank 9 has no loaded table, so lookup falls back
    // to bank 0.
    const Case cases[] = {
        {"own bank", 0, 5, 1, 60, &drum.record},
        {"bank 0 when the bank lacks the program", 0, 5, 0, 60, &instrument.record},
        {"bank without the program in bank 0 either", 0, 5, 7, 60, nullptr},
        {"bank that does not exist", 0, 9, 0, 60, &instrument.record},
        {"default instrument", 0, 0, -1, 60, &drum.record},
        {"drum set 0 by note", 9, 3, 0, 36, &drum.record},
        {"drum note without instrument", 9, 0, 0, 37, nullptr},
    };
    for (const Case& c : cases) {
        freeAllVoices(synthesis);
        synthesis.channels[c.channel].bank = c.bank;
        synthesis.channels[c.channel].program = c.program;
        handleNoteOn(synthesis, c.channel, c.note, 100);
        if (!c.expected) {
            EXPECT_EQ(synthesis.voices[0].status, VoiceIdle) << c.name;
            continue;
        }
        EXPECT_EQ(synthesis.voices[0].status, VoiceHeld) << c.name;
        // Each instrument here begins with the sample that the voice must take.
        EXPECT_EQ(synthesis.voices[0].sample, c.expected->samples) << c.name;
        // A fixed note gives every note the same pitch.
        EXPECT_EQ(synthesis.voices[0].noteFrequency,
                  noteFrequencies[c.expected->samples[0].fixedNote ? 48 : c.note])
            << c.name;
    }
    // None of these lookups, including those that start nothing, may report a message.
    EXPECT_TRUE(capture.messages.empty());

    freeAllVoices(synthesis);
    handleNoteOn(synthesis, 9, 38, 100);
    // A drum instrument with two samples is reported but still plays its first sample.
    EXPECT_TRUE(capture.has("Strange: percussion instrument with 2 samples!"));
    EXPECT_EQ(synthesis.voices[0].sample, twoSamples.record.samples);

    // A voice taken for a note without instrument stays free; the note still counts as cut.
    synthesis.voiceCount = 1;
    sounding(0, VoiceReleasing, 10);
    // Note 37 has no drum instrument, yet the released voice has already been cut for it.
    handleNoteOn(synthesis, 9, 37, 100);
    EXPECT_EQ(synthesis.voices[0].status, VoiceIdle);
    EXPECT_EQ(synthesis.cutCount, 1);
    // The drum and twoSamples instruments are destroyed at the end of the test, so their slots
    // must not keep pointing at them.
    toneSlot(5, 1) = drumSlot(0, 36) = drumSlot(0, 38) = nullptr;
    test_run().synth.instruments.defaultInstrument = nullptr;
}

TEST_F(VoiceEventsTest, SampleChoiceByRangeThenNearestRoot) {
    // Ranges of samples 1 and 2 overlap from 400000 to 500000.
    std::vector<PatchSample> records(3, sample.record);
    records[0].lowFreq = 0, records[0].highFreq = 300000, records[0].rootFreq = 261626;
    records[1].lowFreq = 300001, records[1].highFreq = 500000, records[1].rootFreq = 440000;
    records[2].lowFreq = 400000, records[2].highFreq = 700000, records[2].rootFreq = 659255;
    Instrument ranged(records);
    records[0].rootFreq = 400000, records[1].rootFreq = 480000;
    // A range of 1 to 1 holds no note frequency, so every note falls back to the nearest root.
    for (PatchSample& record : records) record.lowFreq = record.highFreq = 1;
    Instrument rootsOnly(records);

    struct Case {
        const Instrument* instrument;
        int note;
        int expected;
    };
    // Note 60 is 261626, inside sample 0's range only; note 76 is 659255, inside sample 2's only;
    // note 80 is about 830609, so root 659255 is nearest; note 71 is about 493883, 13883 from root
    // 480000.
    const Case cases[] = {
        {&ranged, 60, 0},
        {&ranged, 69, 1},     // inside the ranges of samples 1 and 2: the first
        {&ranged, 76, 2},
        {&ranged, 80, 2},     // above every range: nearest root
        {&rootsOnly, 69, 0},  // 40000 from roots 400000 and 480000: the earlier one
        {&rootsOnly, 71, 1},
    };
    for (const Case& c : cases) {
        toneSlot(0, 0) = const_cast<PatchInstrument*>(&c.instrument->record);
        freeAllVoices(synthesis);
        handleNoteOn(synthesis, 0, c.note, 100);
        EXPECT_EQ(synthesis.voices[0].sample, &c.instrument->records[c.expected]) << c.note;
    }
}

TEST_F(VoiceEventsTest, PanModesAndAmplitudes) {
    instrument.records[0].volume = 1.5f;
    synthesis.masterGain = 0.7f;
    // base = 100 * 90 * 127 * 1.5 * 0.7f; a = base / 2^27 for a spread voice.
    struct Case {
        int32_t pan;
        int32_t encoding;
        int32_t mode;
        float left;
        float right;
        int32_t leftGain;
        int32_t rightGain;
    };
    // Gains are the amplitudes times 4096, truncated: 0.5722761 * 4096 = 2344.04 gives 2344,
    // 0.5991015 * 4096 = 2453.9 gives 2453; a hard-panned voice has twice the centred amplitude in
    // its left amplitude, whichever side it is on.
    const Case cases[] = {
        {60, Stereo16, PanSpread, 0.5991015434265137f, 0.5365088582038879f, 2453, 2197},
        {61, Stereo16, PanCentred, 0.5722761154174805f, 0, 2344, 0},
        {67, Stereo16, PanCentred, 0.5722761154174805f, 0, 2344, 0},
        {4, Stereo16, PanHardLeft, 1.144552230834961f, 0, 4688, 0},
        {124, Stereo16, PanHardRight, 1.144552230834961f, 0, 4688, 0},
        {60, Mono16, PanCentred, 0.5722761154174805f, 0, 2344, 0},
        {0, Mono16, PanCentred, 0.5722761154174805f, 0, 2344, 0},
    };
    for (const Case& c : cases) {
        // In mono every pan, even 0 at the far left, gives a centred voice.
        synthesis.mono = (c.encoding) & EncodingMono;
        freeAllVoices(synthesis);
        synthesis.channels[0].pan = c.pan;
        handleNoteOn(synthesis, 0, 60, 100);
        const VoiceState& voice = synthesis.voices[0];
        EXPECT_EQ(voice.panMode, c.mode) << c.pan;
        EXPECT_EQ(voice.leftAmplitude, c.left) << c.pan;
        EXPECT_EQ(voice.leftGain, c.leftGain) << c.pan;
        // Only a spread voice carries right values; for the other modes they are left unchecked.
        if (c.mode == PanSpread) {
            EXPECT_EQ(voice.rightAmplitude, c.right) << c.pan;
            EXPECT_EQ(voice.rightGain, c.rightGain) << c.pan;
        }
    }
}

TEST_F(VoiceEventsTest, GainsIncludeTremoloAndEnvelopeAndStopAt8191) {
    VoiceState& voice = playingVoice(0, instrument.records[0], 4096);
    voice.panMode = PanHardLeft;
    voice.leftAmplitude = 0.5f;
    // 77 is a marker that computeGains must not overwrite for a voice that is not spread.
    voice.rightGain = 77;
    voice.tremoloAngleStep = 100;
    voice.tremoloFactor = 0.75f;
    instrument.records[0].modes = ModeEnvelope;
    // The envelope level shifted right by 23 selects the curve entry, here 64.
    voice.envelopeLevel = 64 << 23;
    computeGains(synthesis, voice);
    // 0.5 * 0.75 * 0.1270635 * 4096 = 195.16, truncated to 195.
    EXPECT_EQ(voice.leftGain, int32_t(0.5f * 0.75f * levelCurve[64] * 4096.0f));
    EXPECT_EQ(voice.leftGain, 195);
    EXPECT_EQ(voice.rightGain, 77);  // only a spread voice has a right gain

    voice.leftAmplitude = 3.0f;
    // 255 << 22 selects entry 127, which is 1.0, so 3.0 * 4096 = 12288 is clamped to 8191.
    voice.envelopeLevel = 255 << 22;
    voice.tremoloAngleStep = 0;
    computeGains(synthesis, voice);
    EXPECT_EQ(voice.leftGain, 8191);
}

TEST_F(VoiceEventsTest, PitchBendFactors) {
    // The step is the sample rate over the output rate times the frequency over the root, times
    // 4096, truncated: unbent note 69 gives 0.5 * 1.6818 * 4096, about 3444.
    instrument.records[0].sampleRate = 22050;
    instrument.records[0].rootFreq = 261626;
    struct Case {
        int32_t wheel;
        int32_t range;
        int32_t frequency;
    };
    const Case cases[] = {
        {0x2000, 2, 440000},
        {0x4000, 2, 440000},  // outside the wheel's range: no bend
        // k = 16382: 2^(1/12) * 2^(255/3072), just under a whole tone up.
        {0x3FFF, 2, 493771},
        // k = 16384: exactly a whole tone down.
        {0, 2, 391995},
    };
    for (const Case& c : cases) {
        freeAllVoices(synthesis);
        handleNoteOn(synthesis, 0, 69, 100);
        synthesis.channels[0].pitchWheel = c.wheel;
        synthesis.channels[0].bendRange = c.range;
        // A zero factor makes updateChannelPitch compute the factor afresh from wheel and range.
        synthesis.channels[0].bendFactor = 0;
        updateChannelPitch(synthesis, 0);
        EXPECT_EQ(synthesis.voices[0].frequency, c.frequency) << c.wheel;
        EXPECT_EQ(synthesis.voices[0].sampleStep,
                  int32_t(22050.0 * c.frequency / (261626.0 * 44100.0) * 4096.0))
            << c.wheel;
    }
    // A whole tone down from note 69 lands exactly on note 67's table value.
    EXPECT_EQ(noteFrequencies[67], 391995);
    // The stored factor is the size of the bend, 2^(2/12), even though this bend goes downwards.
    EXPECT_EQ(synthesis.channels[0].bendFactor, pitchSemitoneFactors[2]);

    // The factor is kept per channel; a backwards step keeps its direction.
    synthesis.channels[0].pitchWheel = 0x3FFF;
    // A nonzero factor is used as it stands: with the wheel up, 2.0 doubles 440000 to 880000.
    synthesis.channels[0].bendFactor = 2.0f;
    synthesis.voices[0].sampleStep = -5;
    updateChannelPitch(synthesis, 0);
    EXPECT_EQ(synthesis.voices[0].frequency, 880000);
    EXPECT_EQ(synthesis.voices[0].sampleStep,
              -int32_t(22050.0 * 880000 / (261626.0 * 44100.0) * 4096.0));

    // A bend so far down that the step truncates to 0 moves by the smallest step.
    synthesis.channels[0].pitchWheel = 0;
    synthesis.channels[0].bendRange = 127;
    synthesis.channels[0].bendFactor = 0;
    synthesis.voices[0].noteFrequency = noteFrequencies[0];
    for (int32_t before : {5, -5}) {
        synthesis.voices[0].sampleStep = before;
        updateChannelPitch(synthesis, 0);
        EXPECT_EQ(synthesis.voices[0].sampleStep, before > 0 ? 1 : -1);
    }
}

TEST_F(VoiceEventsTest, NoteOffReleasesOrSustains) {
    handleNoteOn(synthesis, 0, 60, 100);
    handleNoteOn(synthesis, 0, 62, 100);
    // With modes 0 the sample has no envelope.
    instrument.records[0].modes = 0;
    // Only what the note-offs show should remain in the capture.
    capture.shownNotes.clear();

    handleNoteOff(synthesis, 0, 60);  // no envelope: released without display
    EXPECT_EQ(synthesis.voices[0].status, VoiceReleasing);
    EXPECT_TRUE(capture.shownNotes.empty());

    // Any nonzero sustain turns the note-off into sustaining, and that change is shown.
    synthesis.channels[0].sustain = 127;
    handleNoteOff(synthesis, 0, 62);
    EXPECT_EQ(synthesis.voices[1].status, VoiceSustaining);
    EXPECT_EQ(capture.shownNotes, std::vector<int32_t>{1});

    // With an envelope the release starts the first release stage.
    instrument.records[0].modes = ModeEnvelope;
    // The release stage's goal 10 << 22 lies below the level 200 << 22, so the envelope has to
    // fall at rate 1 << 20.
    instrument.records[0].envelopeOffset[3] = 10 << 22;
    instrument.records[0].envelopeRate[3] = 1 << 20;
    synthesis.voices[1].envelopeLevel = 200 << 22;
    synthesis.channels[0].sustain = 0;
    // With sustain back at 0, the sustaining voice is released into the envelope's release stage.
    releaseSustained(synthesis, 0);
    EXPECT_EQ(synthesis.voices[1].status, VoiceReleasing);
    EXPECT_EQ(synthesis.voices[1].envelopeNextStage, 4);
    EXPECT_EQ(synthesis.voices[1].envelopeGoal, 10 << 22);
    EXPECT_EQ(synthesis.voices[1].envelopeStep, -(1 << 20));
}

TEST_F(VoiceEventsTest, KeyPressureReachesOnlyTheHeldNoteAndKeepsItsLevel) {
    handleNoteOn(synthesis, 0, 60, 100);
    handleNoteOn(synthesis, 0, 62, 100);
    // Note 62 becomes sustaining, so only note 60 is still held when key pressure arrives.
    synthesis.channels[0].sustain = 1;
    handleNoteOff(synthesis, 0, 62);
    int32_t gain = synthesis.voices[0].leftGain;

    keyPressure(synthesis, 0, 60, 50);
    keyPressure(synthesis, 0, 62, 50);
    EXPECT_EQ(synthesis.voices[0].keyPressure, 50);
    EXPECT_EQ(synthesis.voices[1].keyPressure, 0);
    // A pressure of 0 clears the voice's value.
    keyPressure(synthesis, 0, 60, 0);
    EXPECT_EQ(synthesis.voices[0].keyPressure, 0);
    // Key pressure changes neither velocity nor gain.
    for (int v = 0; v < 2; ++v) {
        EXPECT_EQ(synthesis.voices[v].velocity, 100);
        EXPECT_EQ(synthesis.voices[v].leftGain, gain);
    }
}

TEST_F(VoiceEventsTest, ControllerFollowUpsReachTheirVoices) {
    instrument.records[0].modes = 0;
    // Channel 2's four notes take voices 0 to 3 and channel 3's note takes voice 4.
    for (int note = 60; note < 64; ++note) handleNoteOn(synthesis, 2, note, 100);
    handleNoteOn(synthesis, 3, 70, 100);
    synthesis.voices[1].status = VoiceSustaining;
    synthesis.voices[2].status = VoiceReleasing;
    synthesis.voices[3].status = VoiceDying;
    int32_t gain = synthesis.voices[0].leftGain;

    // Lowering volume recomputes the gains of held and sustaining voices only.
    synthesis.channels[2].volume = 45;
    updateChannelVolume(synthesis, 2);
    EXPECT_LT(synthesis.voices[0].leftGain, gain);
    EXPECT_LT(synthesis.voices[1].leftGain, gain);
    EXPECT_EQ(synthesis.voices[2].leftGain, gain);  // released voices keep their gains
    EXPECT_EQ(synthesis.voices[4].leftGain, gain);  // other channel

    synthesis.channels[2].pan = 0;
    updateChannelPan(synthesis, 2);
    // Held voices follow the new pan; the releasing voice keeps its centred mode.
    EXPECT_EQ(synthesis.voices[0].panMode, PanHardLeft);
    EXPECT_EQ(synthesis.voices[2].panMode, PanCentred);

    synthesis.channels[2].sustain = 1;
    // With sustain on, releasing the channel's notes makes held voice 0 sustain rather than
    // release.
    releaseChannelNotes(synthesis, 2);
    EXPECT_TRUE(capture.has("All notes off on channel 2"));
    EXPECT_EQ(synthesis.voices[0].status, VoiceSustaining);

    capture.shownNotes.clear();
    killChannelVoices(synthesis, 2);
    // Voices are killed from the highest index down; voice 3 was already dying and is not shown
    // again.
    EXPECT_EQ(capture.shownNotes, (std::vector<int32_t>{2, 1, 0}));  // not the dying one
    for (int v = 0; v < 4; ++v) EXPECT_EQ(synthesis.voices[v].status, VoiceDying);
    EXPECT_EQ(synthesis.voices[4].status, VoiceHeld);
}

TEST_F(VoiceEventsTest, ResetsSetTheChannelsAndFreeEveryVoice) {
    synthesis.defaultProgram = 5;
    synthesis.voiceCount = 2;
    // Voice 47 lies beyond the voice count of 2, yet resetChannels frees it as well.
    synthesis.voices[47].status = VoiceHeld;
    // Nonzero values in every field make visible which ones each reset rewrites.
    synthesis.channels[7] =
        ChannelState{3, 9, 1, 1, 1, 1, 1, 12, 2.0f, 40, 20, 5, 6, 127, 127, 100, 3};
    synthesis.masterVolume = 7;

    // The control reset restores volume, expression, sustain, wheel and bend factor, but keeps
    // bank and bend range.
    resetChannelControls(synthesis, 7);
    EXPECT_EQ(synthesis.channels[7].volume, 90);
    EXPECT_EQ(synthesis.channels[7].expression, 127);
    EXPECT_EQ(synthesis.channels[7].sustain, 0);
    EXPECT_EQ(synthesis.channels[7].pitchWheel, 0x2000);
    EXPECT_EQ(synthesis.channels[7].bendFactor, 0.0f);
    EXPECT_EQ(synthesis.channels[7].bank, 3);
    EXPECT_EQ(synthesis.channels[7].bendRange, 12);
    synthesis.channels[7] =
        ChannelState{3, 9, 1, 1, 1, 1, 1, 12, 2.0f, 40, 20, 5, 6, 127, 127, 100, 3};
    synthesis.masterVolume = 7;

    synthesis.fadingVoices[3].status = VoiceDying;
    // The full reset also sets the default program, an unset pan of -1, range 2 and bank 0, and
    // frees all voices and fading voices.
    resetChannels(synthesis);
    EXPECT_EQ(synthesis.channels[7].program, 5);
    EXPECT_EQ(synthesis.channels[7].pan, -1);
    EXPECT_EQ(synthesis.channels[7].bendRange, 2);
    EXPECT_EQ(synthesis.channels[7].bank, 0);
    synthesis.channels[7] =
        ChannelState{3, 9, 1, 1, 1, 1, 1, 12, 2.0f, 40, 20, 5, 6, 127, 127, 100, 3};
    synthesis.masterVolume = 7;
    EXPECT_EQ(synthesis.voices[47].status, VoiceIdle);
    EXPECT_EQ(synthesis.fadingVoices[3].status, VoiceIdle);
}
