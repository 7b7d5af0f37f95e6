#include "engine/config/config_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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
    EXPECT_EQ(errors, "a.cfg: line 6: '#not-a-comment=1': bad patch option (amp, note, pan, "
                      "keep or strip, as name=value)\n");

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
            EXPECT_EQ(errors, std::string("pan.cfg: line 2: 'pan=") + value +
                                  "': panning must be left, right, center, or between -100 and "
                                  "100\n");
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(errors, "");
            EXPECT_EQ(toneSlot(0, 5).panning, expected);
        }
    }
}

// Each file has one error on its last line; the lines before it have taken effect. The
// message names the file, the line and the word at fault (or the keyword that lacks one).
TEST_F(ConfigReaderTest, LineErrorsStopTheFileWithTheirMessage) {
    constexpr const char* BadOption = "bad patch option (amp, note, pan, keep or strip, as name=value)";
    struct Case {
        const char* line;
        const char* word;
        const char* message;
    };
    const Case cases[] = {
        {"dir\n", "dir", "No directory given"},
        {"source\n", "source", "No file name given"},
        {"default\n", "default", "Must specify exactly one patch name"},
        {"default a.pat b.pat\n", "default", "Must specify exactly one patch name"},
        {"drumset\n", "drumset", "No drum set number given"},
        {"drumset 200\n", "200", "Drum set must be between 0 and 127"},
        {"drumset -1\n", "-1", "Drum set must be between 0 and 127"},
        {"bank\n", "bank", "No bank number given"},
        {"bank 128\n", "128", "Tone bank must be between 0 and 127"},
        {"bank 99999999999999999999999\n", "99999999999999999999999",
         "Tone bank must be between 0 and 127"},
        {"128 p.pat\n", "128", "Program must be between 0 and 127"},
        {"0 piano.pat # grand\n", "#", BadOption},
        {"0 p.pat amp\n", "amp", BadOption},
        {"0 p.pat volume=3\n", "volume=3", BadOption},
        {"0 p.pat amp=801\n", "amp=801", "amplification must be between 0 and 800"},
        {"0 p.pat amp=-1\n", "amp=-1", "amplification must be between 0 and 800"},
        {"0 p.pat amp=+5\n", "amp=+5", "amplification must be between 0 and 800"},
        {"0 p.pat note=128\n", "note=128", "note must be between 0 and 127"},
        {"0 p.pat note=x\n", "note=x", "note must be between 0 and 127"},
        {"0 p.pat keep=tail\n", "keep=tail", "keep must be env or loop"},
        {"0 p.pat strip=all\n", "strip=all", "strip must be env, loop, or tail"},
        {"piano.pat 0\n", "piano.pat",
         "syntax error: neither a keyword (dir, source, default, bank, drumset) nor a program "
         "number"},
        {"  7\n", "7", "syntax error: no patch file after the number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        toneSlot(0, 4).panning = 0;
        std::string text = std::string("bank 0\n4 before.pat pan=right\n") + c.line + "4 after.pat\n";
        EXPECT_EQ(read("bad.cfg", text.c_str()), -2);
        EXPECT_EQ(errors, std::string("bad.cfg: line 3: '") + c.word + "': " + c.message + "\n");
        EXPECT_STREQ(toneSlot(0, 4).patchName, "before.pat");
        EXPECT_EQ(toneSlot(0, 4).panning, 127);
    }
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
    EXPECT_EQ(errors, dir.file("sub.cfg") +
                          ": line 1: '10': Must specify tone bank or drum set before assignment\n");
    EXPECT_EQ(toneSlot(0, 10).patchName, nullptr);
    EXPECT_STREQ(toneSlot(0, 11).patchName, "main.pat");
}

// a.cfg sources itself: it is read at depths 0 to 50, the 52nd read is refused, and every level
// goes on with its following lines. No level leaves its file open.
TEST_F(ConfigReaderTest, ASelfSourcingFileStopsAfterFiftyOneReads) {
    size_t descriptors = openDescriptors();
    EXPECT_EQ(read("a.cfg", "source a.cfg\ndir level\n"), 0);
    EXPECT_EQ(errors, dir.file("a.cfg") +
                          ": line 1: 'a.cfg': Probable source loop in configuration files\n");
    EXPECT_EQ(attempts().size(), 51u);
    EXPECT_EQ(openDescriptors(), descriptors);

    // The 51 "dir level" lines put the directory in the path once, before the file's folder.
    capture.messages.clear();
    probe("probe");
    EXPECT_EQ(attempts(),
              (std::vector<std::string>{"probe", "level/probe", dir.file("probe")}));
}

// A file that sources itself twice would be read 2^51 times within the depth limit: one read
// of the engine sources at most 200 names, found or not, and every name past that is refused
// with the source-loop message. The next read starts counting afresh.
TEST_F(ConfigReaderTest, OneReadSourcesAtMostTwoHundredNames) {
    size_t descriptors = openDescriptors();
    EXPECT_EQ(read("twice.cfg", "source twice.cfg missing.cfg twice.cfg\ndir d1 d2\n"
                                "bank 0\n0 p.pat\n"),
              0);
    // The top file, and at most 200 sourced names, each looked for in d2, d1 and the file's
    // folder at most, which stay three entries of the path however often they are added.
    size_t names = 0;
    for (const std::string& path : attempts()) names += path == dir.file("twice.cfg");
    EXPECT_GE(names, 51u);
    EXPECT_LE(names, 200u);
    EXPECT_LE(attempts().size(), 1u + 3u * 200u);
    capture.messages.clear();
    probe("probe");
    EXPECT_EQ(attempts(),
              (std::vector<std::string>{"probe", "d2/probe", "d1/probe", dir.file("probe")}));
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
    std::string inner = dir.file("inner.cfg");
    EXPECT_EQ(errors,
              inner + ": line 2: 'amp=9999': amplification must be between 0 and 800\n" +
              inner + ": line 2: 'amp=9999': amplification must be between 0 and 800\n" +
              "outer.cfg: line 2: '200': Tone bank must be between 0 and 127\n");
    EXPECT_TRUE(capture.has("outer.cfg: line 1: 'missing.cfg': No such file in the "
                            "configuration's folder or its dir folders"));
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(ConfigReaderTest, AMissingFileIsReportedByTheOpener) {
    EXPECT_EQ(read("nowhere.cfg"), -1);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(capture.has("nowhere.cfg: No such file or directory"));
}

// The file's folder comes first into the search path, its "dir" folders after it, so that they
// are tried before it, the last first.
TEST_F(ConfigReaderTest, DirectoriesOfOneLineAreTriedLastFirst) {
    ASSERT_EQ(read("dirs.cfg", "dir d1 d2\n"), 0);
    capture.messages.clear();
    probe("f.pat");
    EXPECT_EQ(attempts(),
              (std::vector<std::string>{"f.pat", "d2/f.pat", "d1/f.pat", dir.file("f.pat")}));
}

// Configuration files are found along the search path, like patches.
TEST_F(ConfigReaderTest, SourcedFilesAreFoundAlongTheSearchPath) {
    dir.write("lib/extra.cfg", "bank 0\n20 extra.pat\n");
    ASSERT_EQ(read("main.cfg", "dir lib\nsource extra.cfg\n"), 0);
    EXPECT_STREQ(toneSlot(0, 20).patchName, "extra.pat");
}

// A configuration's relative names are its own: "source" names are found beside it and in its
// "dir" folders, never in the folder the program runs in, where anyone may have left a file.
TEST_F(ConfigReaderTest, SourcedNamesAreFoundBesideTheFileNotInTheCurrentFolder) {
    dir.write("set/inner.cfg", "bank 0\n1 beside.pat\n");
    dir.write("inner.cfg", "bank 0\n1 planted.pat\n");
    dir.write("planted.cfg", "bank 0\n2 planted.pat\n");
    ASSERT_EQ(read("set/main.cfg", "source inner.cfg planted.cfg\n"), 0);
    EXPECT_STREQ(toneSlot(0, 1).patchName, "beside.pat");
    EXPECT_EQ(toneSlot(0, 2).patchName, nullptr);
    EXPECT_EQ(attempts(), (std::vector<std::string>{"set/main.cfg",
                                                    dir.file("set/inner.cfg"),
                                                    dir.file("set/planted.cfg")}));
}

// Only regular files are read: a device or a FIFO, named or sourced, is refused at once
// instead of being read for ever or waited on.
TEST_F(ConfigReaderTest, DevicesAndFifosAreRefused) {
    ASSERT_EQ(mkfifo(dir.file("fifo.cfg").c_str(), 0600), 0);
    for (const std::string name : {std::string("/dev/zero"), dir.file("fifo.cfg")}) {
        SCOPED_TRACE(name);
        capture.messages.clear();
        EXPECT_EQ(read(name), -1);
        EXPECT_TRUE(capture.has(name + ": not a regular file"));

        capture.messages.clear();
        EXPECT_EQ(read("outer.cfg", ("source " + name + "\nbank 0\n3 after.pat\n").c_str()), 0);
        EXPECT_TRUE(capture.has("outer.cfg: line 1: '" + name + "': not a regular file"));
        EXPECT_STREQ(toneSlot(0, 3).patchName, "after.pat");  // the including file goes on
    }
}

TEST_F(ConfigReaderTest, DefaultPatchIsCutTo255Characters) {
    ASSERT_EQ(read("d.cfg", "default grand.pat\n"), 0);
    EXPECT_STREQ(settings.default_patch_file, "grand.pat");
    std::string longName(300, 'n');
    ASSERT_EQ(read("d.cfg", ("default " + longName + "\n").c_str()), 0);
    EXPECT_EQ(std::string(settings.default_patch_file), longName.substr(0, 255));
}

// A line holds at most 1022 characters besides its line feed: a longer one ends the file with
// a message, as a file of more than 1 MiB does, or one with a zero byte (no text file).
TEST_F(ConfigReaderTest, LinesAndFilesHaveABoundedSize) {
    std::string fits = "#" + std::string(1021, 'c') + "\n";  // 1022 characters
    EXPECT_EQ(read("l.cfg", (fits + "bank\n").c_str()), -2);
    EXPECT_EQ(errors, "l.cfg: line 2: 'bank': No bank number given\n");
    EXPECT_EQ(read("l.cfg", ("bank 0\n#" + fits).c_str()), -2);
    EXPECT_EQ(errors, "l.cfg: line 2: longer than 1022 characters\n");
    dir.write("z.cfg", std::string("bank 0\n#\0\n", 10));
    EXPECT_EQ(read("z.cfg"), -2);
    EXPECT_EQ(errors, "z.cfg: line 2: a zero byte: not a text file\n");

    std::string comments;
    while (comments.size() <= 1024 * 1024) comments += fits;
    EXPECT_EQ(read("big.cfg", comments.c_str()), -2);
    EXPECT_EQ(errors, "big.cfg: more than 1 MiB: too large for a configuration file\n");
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
    EXPECT_EQ(attempts().size(), 1u + 9u + 1u);  // the name, e9 .. e1, the file's folder
    EXPECT_EQ(attempts()[1], "e9/f");
}

}  // namespace
