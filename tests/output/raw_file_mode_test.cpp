/*
 * Checks RawFileMode, which turns blocks of 32-bit mix values into headerless samples in the
 * encoding that open settles on. The fixture starts each test with stereo signed 16-bit output at
 * 44100 to a file in a temporary folder. Reports go to the CaptureInterface, where the tests read
 * them back. TearDown closes the mode, so a test stopped by a failed assertion still ends its run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "output/output_mode.h"
#include "output/raw_file_mode.h"
#include "tests/support/capture_interface.h"
#include "tests/support/temp_dir.h"

namespace {

class RawFileModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mode.rate = 44100;
        mode.encoding = EncodingSigned | Encoding16Bit;
        mode.fileName = dir.file("out.raw");
        mode.handle = -1;
        mode.ui = &capture;
    }
    void TearDown() override { mode.close(); }

    RawFileMode mode;
    CaptureInterface capture;
    TempDir dir;
};

// Each case writes one stereo frame: the mix values 0x1234 * 8192 and -1.
TEST_F(RawFileModeTest, OpenResolvesTheEncodingAndWriteUsesItsConverter) {
    struct Case {
        const char* letters;  // as option -O would give them, for the trace
        int32_t asked;
        int32_t given;
        std::string bytes;
    };
    constexpr int32_t S16 = EncodingSigned | Encoding16Bit;
    // Where given differs from asked, open has changed the request: with μ-law the 16-bit flag is
    // dropped, and for 8-bit output the byte swap is dropped, so these frames take two bytes.
    const Case cases[] = {
        {"(none)", S16, S16, std::string("\x34\x12\xFF\xFF", 4)},
        {"x", S16 | EncodingByteSwap, S16 | EncodingByteSwap, std::string("\x12\x34\xFF\xFF", 4)},
        {"u x", Encoding16Bit | EncodingByteSwap, Encoding16Bit | EncodingByteSwap,
         std::string("\x92\x34\x7F\xFF", 4)},
        {"U", S16 | EncodingULaw, EncodingSigned | EncodingULaw, std::string("\xAD\x7E", 2)},
        {"8 U", EncodingSigned | EncodingULaw, EncodingSigned | EncodingULaw,
         std::string("\xAD\x7E", 2)},
        {"8 u x", EncodingByteSwap, 0, std::string("\x92\x7F", 2)},
        {"8 s", EncodingSigned, EncodingSigned, std::string("\x12\xFF", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        mode.encoding = c.asked;
        ASSERT_EQ(mode.open(), 0);
        EXPECT_EQ(mode.encoding, c.given);
        // The first value shifted down 13 bits is 0x1234, and -1 stays all ones. So unsigned
        // swapped 16-bit gives 0x9234 and 0x7FFF, unsigned 8-bit gives 0x92 and 0x7F, and signed
        // 8-bit gives 0x12 and 0xFF.
        int32_t frame[2] = {0x1234 * 8192, -1};
        mode.write(frame, 1);
        // The mode is closed before the file is read, and the next case opens it afresh under the
        // same name.
        mode.close();
        EXPECT_EQ(dir.read("out.raw"), c.bytes);
    }
}

TEST_F(RawFileModeTest, BlockSizesFollowChannelsAndSampleWidth) {
    std::vector<int32_t> block(8192, 0);
    // EncodingMono alone is unsigned 8-bit mono, so silence becomes 0x80 at one byte per frame.
    // The stereo 16-bit run then takes 4096 * 2 * 2 = 16384 bytes.
    mode.encoding = EncodingMono;
    ASSERT_EQ(mode.open(), 0);
    mode.write(block.data(), 4096);
    mode.close();
    EXPECT_EQ(dir.read("out.raw"), std::string(4096, '\x80'));

    mode.encoding = EncodingSigned | Encoding16Bit;
    ASSERT_EQ(mode.open(), 0);
    mode.write(block.data(), 4096);
    mode.close();
    EXPECT_EQ(dir.read("out.raw").size(), 16384u);
}

// Each failing block is lost, but only the first one is reported; the next run starts afresh.
TEST_F(RawFileModeTest, AFailingWriteIsReportedOncePerRun) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    mode.fileName = "/dev/full";
    std::vector<int32_t> block(8192, 0);
    // Two runs with two failing blocks each give two reports in all, one per run, since open
    // clears writeFailed again.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(mode.open(), 0);
        EXPECT_FALSE(mode.writeFailed);
        mode.write(block.data(), 4096);
        mode.write(block.data(), 4096);
        mode.close();
        EXPECT_TRUE(mode.writeFailed);
    }
    EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "/dev/full: No space left on device"));
}

TEST_F(RawFileModeTest, AFileThatCannotBeCreatedIsReported) {
    // A regular file named plain stands where a folder is needed, so creating the file under it
    // fails with ENOTDIR and the handle stays -1.
    dir.write("plain", "");
    mode.fileName = dir.file("plain/out.raw");
    EXPECT_EQ(mode.open(), -1);
    EXPECT_EQ(mode.handle, -1);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{mode.fileName + ": Not a directory"});
}

}  // namespace
