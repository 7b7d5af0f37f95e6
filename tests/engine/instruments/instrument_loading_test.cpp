#include "engine/instruments/instrument_loading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/instruments/instrument_view.h"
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
    // Loads what a song marked in `needed` at `rate`; the next song marks afresh.
    int32_t load(int32_t rate = 44100) {
        int32_t failures = loadNeededInstruments(synth, needed, capture, rate);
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

// A song plays from the view it took: the synth may let its instruments go (or load others)
// meanwhile, and what the song plays stays until its view ends.
TEST_F(InstrumentLoadingTest, ASongsViewKeepsItsInstrumentsWhileTheSynthChanges) {
    map(toneBanks[0], 0, patch("piano.pat"));
    map(toneBanks[0], 1, patch("organ.pat"));
    needed.tone[0].set(0);
    ASSERT_EQ(load(), 0);
    PatchInstrument* piano = tone(0, 0);
    {
        InstrumentView view(synth);
        EXPECT_EQ(piano->references, 2);  // the synth's and the view's
        freeBankInstruments(synth);
        EXPECT_EQ(tone(0, 0), nullptr);
        ASSERT_EQ(view.table().find(BankKind::Tone, 0, 0), piano);
        EXPECT_EQ(piano->references, 1);
        EXPECT_EQ(piano->samples[0].data[0], 0);  // still readable

        needed.tone[0].set(1);
        ASSERT_EQ(load(), 0);
        EXPECT_NE(tone(0, 1), nullptr);
        EXPECT_EQ(view.table().find(BankKind::Tone, 0, 1), nullptr);
    }
    // The view's end freed the piano (a sanitizer build would see a leak or a second free).
}

// Instruments are converted for an output rate: a load at another rate (the player window's
// next play after its rate was changed) loads them again instead of playing the old ones.
TEST_F(InstrumentLoadingTest, InstrumentsConvertedForAnotherRateAreLoadedAgain) {
    std::string path = patch("drum.pat");
    map(drumSets[0], 60, path);
    needed.drum[0].set(60);
    ASSERT_EQ(load(44100), 0);
    int32_t length44100 = drum(0, 60)->samples[0].dataLength;
    needed.drum[0].set(60);
    ASSERT_EQ(load(22050), 0);
    EXPECT_EQ(timesLoaded(path), 2);
    EXPECT_EQ(drum(0, 60)->samples[0].dataLength, length44100 / 2);  // pre-resampled for it
    needed.drum[0].set(60);
    ASSERT_EQ(load(22050), 0);
    EXPECT_EQ(timesLoaded(path), 2);
}

// Slots that load one file with options the loader treats alike (written the same or not)
// share one instrument, in any bank and in later songs; an option that changes the result,
// or a drum's own note, gets an instrument of its own.
TEST_F(InstrumentLoadingTest, SlotsThatLoadTheSameFileAlikeShareOneInstrument) {
    std::string path = patch("piano.pat");
    toneBanks[1] = create_patch_bank(capture);
    map(toneBanks[0], 0, path);
    map(toneBanks[0], 1, path);
    map(toneBanks[0], 2, path).stripLoop = 0;  // keeps the loop, as "not given" does
    map(toneBanks[0], 3, path).amplification = 50;
    map(toneBanks[0], 4, path).panning = 10;
    map(toneBanks[0], 5, path);
    map(toneBanks[1], 0, path);
    map(drumSets[0], 35, path);
    map(drumSets[0], 36, path);
    map(drumSets[0], 37, path).fixedNote = 36;  // the note 36 has of itself
    for (int i = 0; i <= 4; ++i) needed.tone[0].set(size_t(i));
    needed.tone[1].set(0);
    for (int note = 35; note <= 37; ++note) needed.drum[0].set(size_t(note));
    ASSERT_EQ(load(), 0);

    PatchInstrument* piano = tone(0, 0);
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(tone(0, 1), piano);
    EXPECT_EQ(tone(0, 2), piano);
    EXPECT_EQ(tone(1, 0), piano);
    EXPECT_EQ(drum(0, 37), drum(0, 36));
    std::vector<PatchInstrument*> others = {tone(0, 3), tone(0, 4), drum(0, 35), drum(0, 36)};
    for (size_t k = 0; k < others.size(); ++k) {
        EXPECT_NE(others[k], piano) << k;
        for (size_t j = 0; j < k; ++j) EXPECT_NE(others[k], others[j]) << k << " " << j;
    }
    EXPECT_EQ(timesLoaded(path), 5);
    EXPECT_EQ(piano->references, 4);  // one for each slot that holds it
    EXPECT_EQ(tone(0, 3)->samples[0].volume, 0.5f);
    EXPECT_EQ(tone(0, 4)->samples[0].panning, 10);

    // A later song's slot finds it loaded.
    needed.tone[0].set(5);
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(tone(0, 5), piano);
    EXPECT_EQ(timesLoaded(path), 5);
    EXPECT_EQ(piano->references, 5);
}

// Every slot and every view holds a reference of its own to a shared instrument: letting go of
// the synth's slots leaves the view's, and the last holder frees it once (a sanitizer build
// sees a leak, a use after free or a second free).
TEST_F(InstrumentLoadingTest, ASharedInstrumentStaysUntilItsLastHolderLetsGo) {
    std::string path = patch("piano.pat");
    map(toneBanks[0], 0, path);
    map(toneBanks[0], 1, path);
    needed.tone[0].set(0);
    ASSERT_EQ(load(), 0);
    PatchInstrument* piano = tone(0, 0);
    {
        InstrumentView view(synth);
        // Loaded after the view was taken: shared with the slot the view holds.
        needed.tone[0].set(1);
        ASSERT_EQ(load(), 0);
        ASSERT_EQ(tone(0, 1), piano);
        EXPECT_EQ(piano->references, 3);  // two slots and the view

        freeBankInstruments(synth);
        EXPECT_EQ(piano->references, 1);
        EXPECT_EQ(view.table().find(BankKind::Tone, 0, 0)->samples[0].data[0], 0);
        EXPECT_EQ(view.table().find(BankKind::Tone, 0, 1), nullptr);

        // The synth loads afresh while the view still plays the old one.
        needed.tone[0].set(0);
        needed.tone[0].set(1);
        ASSERT_EQ(load(), 0);
        EXPECT_EQ(tone(0, 0), tone(0, 1));
        EXPECT_EQ(tone(0, 0)->references, 2);
        EXPECT_EQ(timesLoaded(path), 2);
    }
    // Another rate lets go of both slots at once; the synth's end frees what is left.
    needed.tone[0].set(0);
    needed.tone[0].set(1);
    ASSERT_EQ(load(22050), 0);
    EXPECT_EQ(tone(0, 0), tone(0, 1));
    EXPECT_EQ(tone(0, 0)->references, 2);
}

}  // namespace
