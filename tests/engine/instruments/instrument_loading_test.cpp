#include "engine/instruments/instrument_loading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/driver/synth_settings.h"
#include "engine/instruments/patch_bank.h"
#include "engine/instruments/patch_loader.h"
#include "output/output_mode.h"
#include "tests/support/capture_interface.h"
#include "tests/support/gf1_patch_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// A looping 16-bit sample with a sustained envelope, recorded at 44100 Hz at middle C.
Gf1Patch loopingPatch() {
    Gf1Sample sample{.values = {}, .modes = Mode16Bit | ModeLoop | ModeEnvelope,
                     .loopStart = 20, .loopEnd = 80};
    for (int32_t i = 0; i < 50; ++i) sample.values.push_back((i % 10) * 1000);
    return {.samples = {sample}};
}

class InstrumentLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        currentOutputMode->rate = 44100;
        synth_settings.control_ratio = 22;
    }

    // Maps slot `i` of `bank` to `name` with no options, as a configuration line would.
    static PatchSlot& map(PatchBank* bank, int i, const std::string& name) {
        PatchSlot& slot = bank->slots[i];
        std::free(slot.patchName);
        slot.patchName = strdup(name.c_str());
        slot.fixedNote = slot.amplification = slot.panning = -1;
        slot.stripLoop = slot.stripEnvelope = slot.stripTail = -1;
        return slot;
    }
    std::string patch(const std::string& name, const Gf1Patch& contents = loopingPatch()) {
        return writeGf1Patch(dir.file(name), contents);
    }
    bool loaded(const PatchSlot& slot) {
        return slot.instrument != nullptr && slot.instrument != NeededMarker;
    }
    int timesLoaded(const std::string& path) {
        int count = 0;
        for (const CapturedMessage& m : capture.messages)
            count += m.text == "Loading instrument " + path;
        return count;
    }
    const CapturedMessage* find(const std::string& text) {
        for (const CapturedMessage& m : capture.messages)
            if (m.text == text) return &m;
        return nullptr;
    }

    TempDir dir;
    CaptureInterface capture;
};

TEST_F(InstrumentLoadingTest, AnUnmappedEntryOfAHigherBankFallsBackToBankZeroInTheSamePass) {
    toneBanks[3] = create_patch_bank();
    map(toneBanks[0], 5, patch("five.pat"));
    toneBanks[3]->slots[5].instrument = NeededMarker;

    EXPECT_EQ(loadNeededInstruments(), 1);
    const CapturedMessage* report = find("No instrument mapped to tone bank 3, program 5");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->level, 1);
    EXPECT_EQ(toneBanks[3]->slots[5].instrument, nullptr);
    EXPECT_TRUE(loaded(toneBanks[0]->slots[5]));
}

TEST_F(InstrumentLoadingTest, WithoutAMappingInBankZeroTheEntryWillNotBeHeard) {
    drumSets[2] = create_patch_bank();
    drumSets[2]->slots[40].instrument = NeededMarker;

    EXPECT_EQ(loadNeededInstruments(), 2);
    EXPECT_EQ(find("No instrument mapped to drum set 2, program 40")->level, 1);
    const CapturedMessage* last =
        find("No instrument mapped to drum set 0, program 40 - this instrument will not be heard");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->level, 0);
    EXPECT_EQ(drumSets[0]->slots[40].instrument, nullptr);
    EXPECT_EQ(drumSets[2]->slots[40].instrument, nullptr);
}

TEST_F(InstrumentLoadingTest, ABankZeroSlotThatHoldsAnInstrumentIsNotMarkedAgain) {
    toneBanks[1] = create_patch_bank();
    std::string path = patch("six.pat");
    map(toneBanks[0], 6, path);
    toneBanks[0]->slots[6].instrument = NeededMarker;
    ASSERT_EQ(loadNeededInstruments(), 0);
    PatchInstrument* first = toneBanks[0]->slots[6].instrument;

    toneBanks[1]->slots[6].instrument = NeededMarker;
    EXPECT_EQ(loadNeededInstruments(), 1);
    EXPECT_EQ(toneBanks[0]->slots[6].instrument, first);
    EXPECT_EQ(timesLoaded(path), 1);
}

TEST_F(InstrumentLoadingTest, AFailedLoadIsReportedAndDoesNotFallBack) {
    toneBanks[4] = create_patch_bank();
    map(toneBanks[4], 9, "missing");
    toneBanks[4]->slots[9].instrument = NeededMarker;

    EXPECT_EQ(loadNeededInstruments(), 1);
    EXPECT_TRUE(capture.has("Instrument `missing' can't be found."));
    const CapturedMessage* report = find("Couldn't load instrument missing (tone bank 4, program 9)");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->level, 0);
    EXPECT_EQ(toneBanks[4]->slots[9].instrument, nullptr);
    EXPECT_EQ(toneBanks[0]->slots[9].instrument, nullptr);
}

TEST_F(InstrumentLoadingTest, DrumsPlayTheirOwnNoteOnceWithoutLoopOrEnvelope) {
    map(drumSets[0], 60, patch("drum.pat"));
    PatchSlot& kept = map(drumSets[0], 61, patch("kept.pat"));
    kept.fixedNote = 48;
    kept.stripLoop = 0;
    kept.stripEnvelope = 0;
    drumSets[0]->slots[60].instrument = NeededMarker;
    drumSets[0]->slots[61].instrument = NeededMarker;
    ASSERT_EQ(loadNeededInstruments(), 0);

    const PatchSample& drum = drumSets[0]->slots[60].instrument->samples[0];
    EXPECT_EQ(drum.fixedNote, 60);
    EXPECT_EQ(drum.modes & (ModeLoop | ModeEnvelope | ModeSustain), 0);
    EXPECT_EQ(drum.sampleRate, 0);  // pre-resampled: it no longer loops

    const PatchSample& options = drumSets[0]->slots[61].instrument->samples[0];
    EXPECT_EQ(options.fixedNote, 48);
    EXPECT_EQ(options.modes & (ModeLoop | ModeEnvelope), ModeLoop | ModeEnvelope);
    EXPECT_EQ(options.sampleRate, 44100);
}

TEST_F(InstrumentLoadingTest, ToneBankEntriesDecideTheEnvelopeUnlessTheConfigurationKeepsIt) {
    Gf1Patch once = loopingPatch();
    once.samples[0].modes = Mode16Bit | ModeEnvelope;  // no loop
    map(toneBanks[0], 0, patch("once.pat", once));
    map(toneBanks[0], 1, patch("once.pat", once)).stripEnvelope = 0;
    toneBanks[0]->slots[0].instrument = NeededMarker;
    toneBanks[0]->slots[1].instrument = NeededMarker;
    ASSERT_EQ(loadNeededInstruments(), 0);

    const PatchSample& automatic = toneBanks[0]->slots[0].instrument->samples[0];
    EXPECT_EQ(automatic.modes & ModeEnvelope, 0);
    EXPECT_EQ(automatic.fixedNote, 0);
    EXPECT_EQ(toneBanks[0]->slots[1].instrument->samples[0].modes & ModeEnvelope, ModeEnvelope);
}

TEST_F(InstrumentLoadingTest, InstrumentsStayLoadedAcrossSongsUntilFreed) {
    std::string path = patch("piano.pat");
    map(toneBanks[0], 0, path);
    toneBanks[1] = create_patch_bank();
    toneBanks[1]->slots[7].instrument = NeededMarker;  // a mark left unloaded

    // A song marks only empty slots, so the second song finds the piano loaded.
    for (int song = 0; song < 2; ++song) {
        if (!toneBanks[0]->slots[0].instrument) toneBanks[0]->slots[0].instrument = NeededMarker;
        loadNeededInstruments();
    }
    EXPECT_EQ(timesLoaded(path), 1);
    ASSERT_TRUE(loaded(toneBanks[0]->slots[0]));

    toneBanks[0]->slots[3].instrument = NeededMarker;
    freeBankInstruments();
    for (PatchBank* bank : {toneBanks[0], toneBanks[1], drumSets[0]})
        for (const PatchSlot& slot : bank->slots) EXPECT_EQ(slot.instrument, nullptr);

    toneBanks[0]->slots[0].instrument = NeededMarker;
    EXPECT_EQ(loadNeededInstruments(), 0);
    EXPECT_EQ(timesLoaded(path), 2);
}

TEST_F(InstrumentLoadingTest, TheDefaultInstrumentReplacesThePreviousOneOnlyWhenItLoads) {
    synth_settings.default_program = 5;
    EXPECT_EQ(loadDefaultPatch(dir.file("missing").c_str()), -1);
    EXPECT_EQ(synth_settings.default_program, 5);
    EXPECT_EQ(defaultPatchInstrument, nullptr);

    Gf1Patch once = loopingPatch();
    once.samples[0].modes = Mode16Bit | ModeEnvelope;
    ASSERT_EQ(loadDefaultPatch(patch("default.pat", once).c_str()), 0);
    EXPECT_EQ(synth_settings.default_program, -1);
    ASSERT_NE(defaultPatchInstrument, nullptr);
    // Loaded as the patch says: the envelope stays although the sample does not loop.
    EXPECT_EQ(defaultPatchInstrument->samples[0].modes & ModeEnvelope, ModeEnvelope);

    PatchInstrument* first = defaultPatchInstrument;
    synth_settings.default_program = 2;
    EXPECT_EQ(loadDefaultPatch(dir.file("missing").c_str()), -1);
    EXPECT_EQ(defaultPatchInstrument, first);
    EXPECT_EQ(synth_settings.default_program, 2);

    ASSERT_EQ(loadDefaultPatch(patch("other.pat").c_str()), 0);
    EXPECT_NE(defaultPatchInstrument, nullptr);
    EXPECT_EQ(defaultPatchInstrument->samples[0].modes & ModeLoop, ModeLoop);
}

}  // namespace
