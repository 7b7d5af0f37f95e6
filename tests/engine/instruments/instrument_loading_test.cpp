#include "engine/instruments/instrument_loading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/instruments/patch_loader.h"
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
    void SetUp() override { synth.settings.control_ratio = 22; }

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
    // Loads what a song marked in `needed` at 44100 Hz; the next song marks afresh.
    int32_t load() {
        int32_t failures = loadNeededInstruments(synth, needed, capture, 44100);
        needed = NeededSlots{};
        return failures;
    }
    PatchInstrument* tone(int bank, int program) {
        return synth.instruments.find(BankKind::Tone, bank, program);
    }
    PatchInstrument* drum(int set, int note) {
        return synth.instruments.find(BankKind::Drum, set, note);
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
    Synth synth;
    PatchBank** toneBanks = synth.configuration.toneBanks;
    PatchBank** drumSets = synth.configuration.drumSets;
    NeededSlots needed;
};

TEST_F(InstrumentLoadingTest, AnUnmappedEntryOfAHigherBankFallsBackToBankZeroInTheSamePass) {
    toneBanks[3] = create_patch_bank(capture);
    map(toneBanks[0], 5, patch("five.pat"));
    needed.tone[3].set(5);

    EXPECT_EQ(load(), 1);
    const CapturedMessage* report = find("No instrument mapped to tone bank 3, program 5");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->level, 1);
    EXPECT_EQ(tone(3, 5), nullptr);
    EXPECT_NE(tone(0, 5), nullptr);
}

TEST_F(InstrumentLoadingTest, WithoutAMappingInBankZeroTheEntryWillNotBeHeard) {
    drumSets[2] = create_patch_bank(capture);
    needed.drum[2].set(40);

    EXPECT_EQ(load(), 2);
    EXPECT_EQ(find("No instrument mapped to drum set 2, program 40")->level, 1);
    const CapturedMessage* last =
        find("No instrument mapped to drum set 0, program 40 - this instrument will not be heard");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->level, 0);
    EXPECT_EQ(drum(0, 40), nullptr);
    EXPECT_EQ(drum(2, 40), nullptr);
}

TEST_F(InstrumentLoadingTest, ABankZeroSlotThatHoldsAnInstrumentIsNotLoadedAgain) {
    toneBanks[1] = create_patch_bank(capture);
    std::string path = patch("six.pat");
    map(toneBanks[0], 6, path);
    needed.tone[0].set(6);
    ASSERT_EQ(load(), 0);
    PatchInstrument* first = tone(0, 6);

    needed.tone[1].set(6);
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(tone(0, 6), first);
    EXPECT_EQ(timesLoaded(path), 1);
}

TEST_F(InstrumentLoadingTest, AFailedLoadIsReportedAndDoesNotFallBack) {
    toneBanks[4] = create_patch_bank(capture);
    map(toneBanks[4], 9, "missing");
    needed.tone[4].set(9);

    EXPECT_EQ(load(), 1);
    EXPECT_TRUE(capture.has("Instrument `missing' can't be found."));
    const CapturedMessage* report = find("Couldn't load instrument missing (tone bank 4, program 9)");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->level, 0);
    EXPECT_EQ(tone(4, 9), nullptr);
    EXPECT_EQ(tone(0, 9), nullptr);
}

TEST_F(InstrumentLoadingTest, DrumsPlayTheirOwnNoteOnceWithoutLoopOrEnvelope) {
    map(drumSets[0], 60, patch("drum.pat"));
    PatchSlot& kept = map(drumSets[0], 61, patch("kept.pat"));
    kept.fixedNote = 48;
    kept.stripLoop = 0;
    kept.stripEnvelope = 0;
    needed.drum[0].set(60);
    needed.drum[0].set(61);
    ASSERT_EQ(load(), 0);

    const PatchSample& plain = drum(0, 60)->samples[0];
    EXPECT_EQ(plain.fixedNote, 60);
    EXPECT_EQ(plain.modes & (ModeLoop | ModeEnvelope | ModeSustain), 0);
    EXPECT_EQ(plain.sampleRate, 0);  // pre-resampled: it no longer loops

    const PatchSample& options = drum(0, 61)->samples[0];
    EXPECT_EQ(options.fixedNote, 48);
    EXPECT_EQ(options.modes & (ModeLoop | ModeEnvelope), ModeLoop | ModeEnvelope);
    EXPECT_EQ(options.sampleRate, 44100);
}

TEST_F(InstrumentLoadingTest, ToneBankEntriesDecideTheEnvelopeUnlessTheConfigurationKeepsIt) {
    Gf1Patch once = loopingPatch();
    once.samples[0].modes = Mode16Bit | ModeEnvelope;  // no loop
    map(toneBanks[0], 0, patch("once.pat", once));
    map(toneBanks[0], 1, patch("once.pat", once)).stripEnvelope = 0;
    needed.tone[0].set(0);
    needed.tone[0].set(1);
    ASSERT_EQ(load(), 0);

    const PatchSample& automatic = tone(0, 0)->samples[0];
    EXPECT_EQ(automatic.modes & ModeEnvelope, 0);
    EXPECT_EQ(automatic.fixedNote, 0);
    EXPECT_EQ(tone(0, 1)->samples[0].modes & ModeEnvelope, ModeEnvelope);
}

TEST_F(InstrumentLoadingTest, InstrumentsStayLoadedAcrossSongsUntilFreed) {
    std::string path = patch("piano.pat");
    map(toneBanks[0], 0, path);

    // The second song finds the piano loaded.
    for (int song = 0; song < 2; ++song) {
        needed.tone[0].set(0);
        load();
    }
    EXPECT_EQ(timesLoaded(path), 1);
    ASSERT_NE(tone(0, 0), nullptr);

    freeBankInstruments(synth);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(tone(0, i), nullptr);

    needed.tone[0].set(0);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(timesLoaded(path), 2);
}

TEST_F(InstrumentLoadingTest, TheDefaultInstrumentReplacesThePreviousOneOnlyWhenItLoads) {
    SynthSettings& settings = synth.settings;
    PatchInstrument*& defaultInstrument = synth.instruments.defaultInstrument;
    auto loadDefault = [&](const std::string& name) {
        return loadDefaultPatch(synth, capture, 44100, name.c_str());
    };
    settings.default_program = 5;
    EXPECT_EQ(loadDefault(dir.file("missing")), -1);
    EXPECT_EQ(settings.default_program, 5);
    EXPECT_EQ(defaultInstrument, nullptr);

    Gf1Patch once = loopingPatch();
    once.samples[0].modes = Mode16Bit | ModeEnvelope;
    ASSERT_EQ(loadDefault(patch("default.pat", once)), 0);
    EXPECT_EQ(settings.default_program, -1);
    ASSERT_NE(defaultInstrument, nullptr);
    // Loaded as the patch says: the envelope stays although the sample does not loop.
    EXPECT_EQ(defaultInstrument->samples[0].modes & ModeEnvelope, ModeEnvelope);

    PatchInstrument* first = defaultInstrument;
    settings.default_program = 2;
    EXPECT_EQ(loadDefault(dir.file("missing")), -1);
    EXPECT_EQ(defaultInstrument, first);
    EXPECT_EQ(settings.default_program, 2);

    ASSERT_EQ(loadDefault(patch("other.pat")), 0);
    EXPECT_NE(defaultInstrument, nullptr);
    EXPECT_EQ(defaultInstrument->samples[0].modes & ModeLoop, ModeLoop);
}

}  // namespace
