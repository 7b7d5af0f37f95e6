#include "engine/config/config_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/config/file_search.h"
#include "tests/support/capture_interface.h"
#include "tests/support/temp_dir.h"

namespace {

size_t openDescriptors() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                std::filesystem::directory_iterator()));
}

class ConfigReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(chdir(dir.path().c_str()), 0); }

    // Reads `name` (written first with `text` unless text is null) and keeps what it wrote
    // to standard error.
    int read(const std::string& name, const char* text = nullptr) {
        if (text) dir.write(name, text);
        testing::internal::CaptureStderr();
        int result = read_configuration(configuration, settings, capture, name.c_str());
        errors = testing::internal::GetCapturedStderr();
        return result;
    }

    PatchSlot& toneSlot(int bank, int program) {
        return configuration.toneBanks[bank]->slots[program];
    }

    // Opens `name` along the search path, for the attempts it reports.
    void probe(const char* name) {
        char found[FilePathSize];
        if (FILE* stream = open_along_path(configuration.searchPath, capture, name, 0, found))
            close_opened_file(stream);
    }

    std::vector<std::string> attempts() const {
        std::vector<std::string> tried;
        for (const auto& m : capture.messages)
            if (m.text.rfind("Trying to open ", 0) == 0) tried.push_back(m.text.substr(15));
        return tried;
    }

    TempDir dir;
    CaptureInterface capture;
    Configuration configuration;
    SynthSettings settings;
    PatchBank* const* drumSets = configuration.drumSets;
    std::string errors;
};

TEST_F(ConfigReaderTest, ProgramLinesNameTheSlotAndSetItsOptions) {
    ASSERT_EQ(read("a.cfg",
                   "# a comment line\n"
                   "\n"
                   "bank 0\n"
                   "0\xA0" "acpiano.pat\tamp=120  pan=left\r\n"
                   "1 strings.pat strip=env keep=env note=60 strip=tail\n"
                   "2 organ.pat keep=loop strip=loop pan=right pan=center #not-a-comment=1\n"),
              -2);
    EXPECT_EQ(errors, "a.cfg: line 6: bad patch option #not-a-comment\n");

    const PatchSlot& piano = toneSlot(0, 0);
    EXPECT_STREQ(piano.patchName, "acpiano.pat");
    EXPECT_EQ(piano.amplification, 120);
    EXPECT_EQ(piano.panning, 0);
    EXPECT_EQ(piano.fixedNote, -1);
    EXPECT_EQ(piano.stripLoop, -1);
    EXPECT_EQ(piano.stripEnvelope, -1);
    EXPECT_EQ(piano.stripTail, -1);

    const PatchSlot& strings = toneSlot(0, 1);
    EXPECT_EQ(strings.stripEnvelope, 0);  // the later option wins
    EXPECT_EQ(strings.fixedNote, 60);
    EXPECT_EQ(strings.stripTail, 1);
    EXPECT_EQ(strings.amplification, -1);

    // Options before the bad one stay applied.
    const PatchSlot& organ = toneSlot(0, 2);
    EXPECT_STREQ(organ.patchName, "organ.pat");
    EXPECT_EQ(organ.stripLoop, 1);
    EXPECT_EQ(organ.panning, 64);
}

TEST_F(ConfigReaderTest, ANewProgramLineReplacesTheNameAndResetsTheOptions) {
    ASSERT_EQ(read("a.cfg", "bank 0\n9 old.pat amp=50 note=3 strip=tail keep=loop\n"), 0);
    ASSERT_EQ(read("b.cfg", "bank 0\n9 new.pat\n"), 0);
    const PatchSlot& slot = toneSlot(0, 9);
    EXPECT_STREQ(slot.patchName, "new.pat");
    EXPECT_EQ(slot.amplification, -1);
    EXPECT_EQ(slot.fixedNote, -1);
    EXPECT_EQ(slot.stripTail, -1);
    EXPECT_EQ(slot.stripLoop, -1);
}

TEST_F(ConfigReaderTest, PanningValues) {
    const std::pair<const char*, int32_t> cases[] = {
        {"center", 64}, {"left", 0},    {"right", 127},  {"0", 63},
        {"100", 127},   {"-100", 0},    {"-101", 0},     {"50", 95},
        {"-", 63},      {"7x", 68},     {"101", -1},     {"-102", -1},
        {"abc", -1},    {"+5", -1},     {"", -1},        {"Left", -1},
        // Numbers far out of range must not wrap into it.
        {"92233720368547759", -1}, {"-92233720368547759", -1}, {"99999999999999999999", -1},
        {"4294967296", -1}, {"42949673", -1},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        std::string text = std::string("bank 0\n5 p.pat pan=") + value + "\n";
        int result = read("pan.cfg", text.c_str());
        if (expected < 0) {
            EXPECT_EQ(result, -2);
            EXPECT_EQ(errors, "pan.cfg: line 2: panning must be left, right, center, or "
                              "between -100 and 100\n");
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(errors, "");
            EXPECT_EQ(toneSlot(0, 5).panning, expected);
        }
    }
}

// Each file has one error on its last line; the lines before it have taken effect.
TEST_F(ConfigReaderTest, LineErrorsStopTheFileWithTheirMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"dir\n", "No directory given"},
        {"source\n", "No file name given"},
        {"default\n", "Must specify exactly one patch name"},
        {"default a.pat b.pat\n", "Must specify exactly one patch name"},
        {"drumset\n", "No drum set number given"},
        {"drumset 200\n", "Drum set must be between 0 and 127"},
        {"drumset -1\n", "Drum set must be between 0 and 127"},
        {"bank\n", "No bank number given"},
        {"bank 128\n", "Tone bank must be between 0 and 127"},
        {"bank 99999999999999999999999\n", "Tone bank must be between 0 and 127"},
        {"128 p.pat\n", "Program must be between 0 and 127"},
        {"0 piano.pat # grand\n", "bad patch option #"},
        {"0 p.pat amp\n", "bad patch option amp"},
        {"0 p.pat volume=3\n", "bad patch option volume"},
        {"0 p.pat amp=801\n", "amplification must be between 0 and 800"},
        {"0 p.pat amp=-1\n", "amplification must be between 0 and 800"},
        {"0 p.pat amp=+5\n", "amplification must be between 0 and 800"},
        {"0 p.pat note=128\n", "note must be between 0 and 127"},
        {"0 p.pat note=x\n", "note must be between 0 and 127"},
        {"0 p.pat keep=tail\n", "keep must be env or loop"},
        {"0 p.pat strip=all\n", "strip must be env, loop, or tail"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        toneSlot(0, 4).panning = 0;
        std::string text = std::string("bank 0\n4 before.pat pan=right\n") + line + "4 after.pat\n";
        EXPECT_EQ(read("bad.cfg", text.c_str()), -2);
        EXPECT_EQ(errors, std::string("bad.cfg: line 3: ") + message + "\n");
        EXPECT_STREQ(toneSlot(0, 4).patchName, "before.pat");
        EXPECT_EQ(toneSlot(0, 4).panning, 127);
    }
}

TEST_F(ConfigReaderTest, ALineThatIsNeitherKeywordNorProgramIsASyntaxError) {
    EXPECT_EQ(read("s.cfg", "bank 0\npiano.pat 0\n"), -2);
    EXPECT_EQ(errors, "s.cfg: line 2: syntax error\nwords: 2 *w[0]: piano.pat \n");
    EXPECT_EQ(read("s.cfg", "\n  7\n"), -2);
    EXPECT_EQ(errors, "s.cfg: line 2: syntax error\nwords: 1 *w[0]: 7 \n");
}

TEST_F(ConfigReaderTest, DrumSetsAreCreatedEmptyAndSelected) {
    ASSERT_EQ(drumSets[5], nullptr);
    ASSERT_EQ(read("d.cfg", "drumset 5\n35 kick.pat note=60\n"), 0);
    ASSERT_NE(drumSets[5], nullptr);
    const PatchSlot& kick = drumSets[5]->slots[35];
    EXPECT_STREQ(kick.patchName, "kick.pat");
    EXPECT_EQ(kick.fixedNote, 60);
    for (int i = 0; i < 128; ++i) {
        if (i == 35) continue;
        const PatchSlot& slot = drumSets[5]->slots[i];
        EXPECT_TRUE(slot.patchName == nullptr && slot.fixedNote == 0 && slot.amplification == 0 &&
                    slot.panning == 0 && slot.stripLoop == 0 && slot.stripEnvelope == 0 &&
                    slot.stripTail == 0)
            << i;
    }
    // Selecting it again keeps what it holds; words after the number are ignored.
    PatchBank* bank = drumSets[5];
    ASSERT_EQ(read("e.cfg", "drumset 5 extra words\n36 snare.pat\n"), 0);
    EXPECT_EQ(drumSets[5], bank);
    EXPECT_STREQ(drumSets[5]->slots[35].patchName, "kick.pat");
}

// The current bank belongs to one file: a sourced file starts without one, and returning from
// it leaves the including file's choice in place.
TEST_F(ConfigReaderTest, EachFileChoosesItsOwnBank) {
    dir.write("sub.cfg", "10 sub.pat\n");
    ASSERT_EQ(read("main.cfg", "bank 0\nsource sub.cfg\n11 main.pat\n"), 0);
    EXPECT_EQ(errors, "sub.cfg: line 1: Must specify tone bank or drum set before assignment\n");
    EXPECT_EQ(toneSlot(0, 10).patchName, nullptr);
    EXPECT_STREQ(toneSlot(0, 11).patchName, "main.pat");
}

// a.cfg sources itself: it is read at depths 0 to 50, the 52nd read is refused, and every level
// goes on with its following lines. No level leaves its file open.
TEST_F(ConfigReaderTest, ASelfSourcingFileStopsAfterFiftyOneReads) {
    size_t descriptors = openDescriptors();
    EXPECT_EQ(read("a.cfg", "source a.cfg\ndir level\n"), 0);
    EXPECT_EQ(errors, "Probable source loop in configuration files");
    EXPECT_EQ(attempts().size(), 51u);
    EXPECT_EQ(openDescriptors(), descriptors);

    // The 51 "dir level" lines put the directory in the path once.
    capture.messages.clear();
    probe("probe");
    EXPECT_EQ(attempts(), (std::vector<std::string>{"probe", "level/probe"}));
}

// A file that sources itself twice would be read 2^51 times within the depth limit: one read
// of the engine sources at most 200 names, found or not, and every name past that is refused
// with the source-loop message. The next read starts counting afresh.
TEST_F(ConfigReaderTest, OneReadSourcesAtMostTwoHundredNames) {
    size_t descriptors = openDescriptors();
    EXPECT_EQ(read("twice.cfg", "source twice.cfg missing.cfg twice.cfg\ndir d1 d2\n"
                                "bank 0\n0 p.pat\n"),
              0);
    // The top file, at most 200 sourced names, and for a missing name d2 and d1 at most,
    // which stay two entries of the path however often they are added.
    size_t names = 0;
    for (const std::string& path : attempts()) names += path.find('/') == std::string::npos;
    EXPECT_GE(names, 1u + 51u);
    EXPECT_LE(names, 1u + 200u);
    EXPECT_LE(attempts().size(), 1u + 3u * 200u);
    capture.messages.clear();
    probe("probe");
    EXPECT_EQ(attempts(), (std::vector<std::string>{"probe", "d2/probe", "d1/probe"}));
    EXPECT_NE(errors.find("Probable source loop in configuration files"), std::string::npos);
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_STREQ(toneSlot(0, 0).patchName, "p.pat");

    capture.messages.clear();
    EXPECT_EQ(read("a.cfg", "source a.cfg\n"), 0);
    EXPECT_EQ(attempts().size(), 51u);
}

TEST_F(ConfigReaderTest, EveryWayOutClosesTheFile) {
    size_t descriptors = openDescriptors();
    dir.write("inner.cfg", "bank 0\n0 p.pat amp=9999\n");
    EXPECT_EQ(read("outer.cfg", "source inner.cfg missing.cfg inner.cfg\nbank 200\n"), -2);
    EXPECT_EQ(errors,
              "inner.cfg: line 2: amplification must be between 0 and 800\n"
              "inner.cfg: line 2: amplification must be between 0 and 800\n"
              "outer.cfg: line 2: Tone bank must be between 0 and 127\n");
    EXPECT_TRUE(capture.has("missing.cfg: No such file or directory"));
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(ConfigReaderTest, AMissingFileIsReportedByTheOpener) {
    EXPECT_EQ(read("nowhere.cfg"), -1);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(capture.has("nowhere.cfg: No such file or directory"));
}

TEST_F(ConfigReaderTest, DirectoriesOfOneLineAreTriedLastFirst) {
    ASSERT_EQ(read("dirs.cfg", "dir d1 d2\n"), 0);
    capture.messages.clear();
    probe("f.pat");
    EXPECT_EQ(attempts(), (std::vector<std::string>{"f.pat", "d2/f.pat", "d1/f.pat"}));
}

// Configuration files are found along the search path, like patches.
TEST_F(ConfigReaderTest, SourcedFilesAreFoundAlongTheSearchPath) {
    dir.write("lib/extra.cfg", "bank 0\n20 extra.pat\n");
    ASSERT_EQ(read("main.cfg", "dir lib\nsource extra.cfg\n"), 0);
    EXPECT_STREQ(toneSlot(0, 20).patchName, "extra.pat");
}

TEST_F(ConfigReaderTest, DefaultPatchIsCutTo255Characters) {
    ASSERT_EQ(read("d.cfg", "default grand.pat\n"), 0);
    EXPECT_STREQ(settings.default_patch_file, "grand.pat");
    std::string longName(300, 'n');
    ASSERT_EQ(read("d.cfg", ("default " + longName + "\n").c_str()), 0);
    EXPECT_EQ(std::string(settings.default_patch_file), longName.substr(0, 255));
}

// Lines are read 1022 bytes at a time: the rest of a longer line is a line of its own.
TEST_F(ConfigReaderTest, LongLinesContinueAsTheNextLine) {
    std::string fits = "#" + std::string(1020, 'c') + "\n";      // 1022 bytes with the LF
    std::string spills = "#" + std::string(1021, 'c') + "\n";    // the LF is the next piece
    std::string wraps = "#" + std::string(1021, 'c') + "bank\n";  // "bank" alone on line 2
    EXPECT_EQ(read("l.cfg", (fits + "oops\n").c_str()), -2);
    EXPECT_EQ(errors, "l.cfg: line 2: syntax error\nwords: 1 *w[0]: oops \n");
    EXPECT_EQ(read("l.cfg", (spills + "oops\n").c_str()), -2);
    EXPECT_EQ(errors, "l.cfg: line 3: syntax error\nwords: 1 *w[0]: oops \n");
    EXPECT_EQ(read("l.cfg", wraps.c_str()), -2);
    EXPECT_EQ(errors, "l.cfg: line 2: No bank number given\n");
}

TEST_F(ConfigReaderTest, WordsAfterTheTenthAreIgnored) {
    ASSERT_EQ(read("w.cfg",
                   "bank 0\n"
                   "3 p.pat amp=1 amp=2 amp=3 amp=4 amp=5 amp=6 amp=7 amp=8 bad\n"
                   "dir e1 e2 e3 e4 e5 e6 e7 e8 e9 e10\n"),
              0);
    EXPECT_EQ(toneSlot(0, 3).amplification, 8);
    capture.messages.clear();
    probe("f");
    EXPECT_EQ(attempts().size(), 1u + 9u);
    EXPECT_EQ(attempts()[1], "e9/f");
}

}  // namespace
