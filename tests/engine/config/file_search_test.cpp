/*
 * Tests finding and opening files along a search path, and skipping bytes in an opened stream.
 * Each test runs in a fresh temporary directory made current, builds a `SearchPath` with `add`,
 * then opens through `open_along_path`. That call reports each candidate name to the capture
 * interface as a "Trying to open" message and stores the name that opened in `found`. `attempts`
 * rebuilds the order of tries from those messages, and the noise level decides which failures are
 * reported. Every stream that opens is given back with `close_opened_file`.
 */
#include "engine/config/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/capture_interface.h"
#include "tests/support/temp_dir.h"

namespace {

// Rebuilds the names tried, in order; `substr(15)` drops the 15-character "Trying to open "
// prefix, so only the candidate path remains.
std::vector<std::string> attempts(const CaptureInterface& capture) {
    std::vector<std::string> tried;
    for (const auto& m : capture.messages)
        if (m.text.rfind("Trying to open ", 0) == 0) tried.push_back(m.text.substr(15));
    return tried;
}

class FileSearchTest : public ::testing::Test {
protected:
    // Relative names such as "A/x.pat" resolve against the temporary directory, so each test sees
    // only the files it wrote.
    void SetUp() override { ASSERT_EQ(chdir(dir.path().c_str()), 0); }
    FILE* open(const char* name, int noise, OpenedFiles accepted = OpenedFiles::Any) {
        return open_along_path(path, capture, name, noise, found, accepted);
    }
    TempDir dir;
    CaptureInterface capture;
    SearchPath path;
    // Starts empty, so the checks for "" after a failed open hold only if nothing was stored
    // there.
    char found[FilePathSize] = "";
};

TEST_F(FileSearchTest, TriesTheNameThenTheDirectoryAddedLastFirst) {
    dir.write("A/x.pat", "patch");
    std::filesystem::create_directory(dir.file("B"));
    path.add(capture, "A");
    path.add(capture, "B");

    FILE* stream = open("x.pat", 2);
    ASSERT_NE(stream, nullptr);
    close_opened_file(stream);
    // The bare name comes first, then the directories from last added to first: B before A, and A
    // is where the file is.
    EXPECT_EQ(attempts(capture), (std::vector<std::string>{"x.pat", "B/x.pat", "A/x.pat"}));
    EXPECT_STREQ(found, "A/x.pat");
}

// Every call of the engine re-reads its configuration and adds its directories again: a
// directory already in the path moves to the front rather than growing the path.
TEST_F(FileSearchTest, ADirectoryAddedAgainMovesToTheFront) {
    // Traced with move-to-front: A gives [A], B gives [B,A], A gives [A,B], C gives [C,A,B], A
    // gives [A,C,B], B gives [B,A,C]. That is the order after the bare name.
    for (const char* directory : {"A", "B", "A", "C", "A", "B"}) path.add(capture, directory);
    EXPECT_EQ(open("x.pat", 0), nullptr);
    EXPECT_EQ(attempts(capture),
              (std::vector<std::string>{"x.pat", "B/x.pat", "A/x.pat", "C/x.pat"}));
}

TEST_F(FileSearchTest, ADirectoryEndingInASeparatorGetsNoSecondOne) {
    dir.write("C/x.pat", "patch");
    path.add(capture, "C/");
    path.add(capture, "");  // an empty directory gives the name alone
    FILE* stream = open("x.pat", 1);
    ASSERT_NE(stream, nullptr);
    close_opened_file(stream);
    // The empty directory was added last, so its bare "x.pat" comes second. "C/" then yields
    // "C/x.pat" and not "C//x.pat".
    EXPECT_EQ(attempts(capture), (std::vector<std::string>{"x.pat", "x.pat", "C/x.pat"}));
}

TEST_F(FileSearchTest, AnAbsoluteNameIsTriedOnceWhateverThePath) {
    path.add(capture, dir.path().c_str());
    std::string missing = dir.file("missing.mid");
    EXPECT_EQ(open(missing.c_str(), 2), nullptr);
    // The absolute name is not joined with the directory in the path, so only one attempt is
    // recorded.
    EXPECT_EQ(attempts(capture), (std::vector<std::string>{missing}));
    EXPECT_STREQ(found, "");
    EXPECT_TRUE(capture.has(missing + ": No such file or directory"));
}

TEST_F(FileSearchTest, ANameWithAColonIsNotAbsolute) {
    dir.write("D/C:x.mid", "song");
    path.add(capture, "D");
    FILE* stream = open("C:x.mid", 2);
    ASSERT_NE(stream, nullptr);
    close_opened_file(stream);
    // The name is joined with D like any relative name, so the colon does not make it absolute.
    EXPECT_STREQ(found, "D/C:x.mid");
}

TEST_F(FileSearchTest, NotFoundIsReportedOnlyAtNoiseTwo) {
    path.add(capture, "A");
    for (int noise : {0, 1}) {
        EXPECT_EQ(open("nothing.pat", noise), nullptr);
        EXPECT_STREQ(found, "");
    }
    EXPECT_FALSE(capture.contains("No such file"));
    EXPECT_EQ(open("nothing.pat", 2), nullptr);
    EXPECT_TRUE(capture.has("nothing.pat: No such file or directory"));
}

TEST_F(FileSearchTest, AnotherFailureInADirectoryStopsTheSearch) {
    dir.write("A/x.pat", "patch");
    std::filesystem::create_directories(dir.file("B/x.pat"));  // a folder, not a file
    path.add(capture, "A");
    path.add(capture, "B");
    EXPECT_EQ(open("x.pat", 1), nullptr);
    EXPECT_TRUE(capture.has("B/x.pat: Is a directory"));
    // At noise 1 the error in B ends the search, so A, which holds the file, is never tried.
    EXPECT_EQ(attempts(capture), (std::vector<std::string>{"x.pat", "B/x.pat"}));

    capture.messages.clear();  // at noise 0 the search goes on past it, silently
    FILE* stream = open("x.pat", 0);
    ASSERT_NE(stream, nullptr);
    close_opened_file(stream);
    EXPECT_STREQ(found, "A/x.pat");
    EXPECT_FALSE(capture.contains("Is a directory"));
}

// The player plays only regular files: a FIFO with no writer is refused at once (it would hold
// the open for good), as are a device and a folder, and the search stops there.
TEST_F(FileSearchTest, RegularFilesOnlyRefusesOtherKindsWithoutWaiting) {
    dir.write("A/song.mid", "MThd");
    std::filesystem::create_directory(dir.file("B"));
    ASSERT_EQ(mkfifo(dir.file("B/song.mid").c_str(), 0600), 0);
    path.add(capture, "A");
    path.add(capture, "B");
    EXPECT_EQ(open("song.mid", 2, OpenedFiles::RegularOnly), nullptr);
    EXPECT_TRUE(capture.has("B/song.mid: not a regular file"));
    // A device and a directory are refused the same way when named directly, with no search.
    for (const std::string& name : {std::string("/dev/null"), dir.file("A")}) {
        EXPECT_EQ(open(name.c_str(), 2, OpenedFiles::RegularOnly), nullptr) << name;
    }
    EXPECT_TRUE(capture.has("/dev/null: not a regular file"));
    EXPECT_TRUE(capture.has(dir.file("A") + ": Is a directory"));

    FILE* stream = open("A/song.mid", 2, OpenedFiles::RegularOnly);
    ASSERT_NE(stream, nullptr);
    char bytes[4];
    EXPECT_EQ(std::fread(bytes, 1, 4, stream), 4u);
    close_opened_file(stream);
}

TEST_F(FileSearchTest, NamelessFilesAreRefused) {
    EXPECT_EQ(open("", 2), nullptr);
    EXPECT_EQ(open(nullptr, 2), nullptr);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>(2, "Attempted to open nameless file.")));
}

TEST_F(FileSearchTest, APathLongerThanTheNameBufferIsPassedOver) {
    std::string longDirectory(1100, 'd');
    path.add(capture, longDirectory.c_str());
    EXPECT_EQ(open("x.pat", 2), nullptr);
    // The directory joined with the name would not fit the buffer, so it is passed over without an
    // attempt message. Only the bare name is tried.
    EXPECT_EQ(attempts(capture).size(), 1u);
}

// Skipping 3000 bytes reads chunks of 1024, 1024 and 952: each chunk that comes short of its
// size is reported once, so the file's length tells how many chunks failed.
TEST_F(FileSearchTest, SkipReadsInChunksOf1024AndReportsShortOnes) {
    struct Case {
        size_t fileBytes;
        int reports;
        long positionAfter;
    };
    // Traced for 2047 bytes: the first chunk reads 1024, the second reads 1023 and comes short,
    // and the third reads 0 and comes short. That gives two reports and position 2047. An empty
    // file gives three short chunks.
    for (Case c : {Case{5000, 0, 3000}, Case{3000, 0, 3000}, Case{2999, 1, 2999},
                   Case{2048, 1, 2048}, Case{2047, 2, 2047}, Case{0, 3, 0}}) {
        // The returned full path is what `fopen` needs, since the stream here is opened directly
        // and not along the search path.
        std::string path = dir.write("skip.bin", std::string(c.fileBytes, 'x'));
        FILE* stream = std::fopen(path.c_str(), "rb");
        capture.messages.clear();
        skip_bytes(capture, "song.mid", stream, 3000);
        EXPECT_EQ(std::ftell(stream), c.positionAfter) << c.fileBytes;
        std::fclose(stream);
        EXPECT_EQ(capture.texts(),
                  std::vector<std::string>(c.reports, "song.mid: skip: unexpected end of file"))
            << c.fileBytes;
    }
}

}  // namespace
