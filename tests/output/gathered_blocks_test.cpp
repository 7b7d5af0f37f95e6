// The blocks of a regular output file are gathered into larger writes: what reaches the file
// must stay what the blocks were, and a write that fails part of the way must leave sizes
// that describe the file as it is.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "output/file_writer.h"
#include "output/output_mode.h"
#include "output/wave_file_mode.h"
#include "tests/support/capture_interface.h"
#include "tests/support/temp_dir.h"

namespace {

uint32_t le32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// The 16-bit sample of value number `index` of the output: counting up, wrapping around.
int16_t sampleNumber(int64_t index) { return int16_t(index % 60000 - 30000); }

// Stereo block number `b` of 4096 frames, holding values 8192 * b and on.
std::vector<int32_t> countingBlock(int b) {
    std::vector<int32_t> block(8192);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = int32_t(sampleNumber(int64_t(b) * 8192 + int64_t(i))) * 8192;
    return block;
}

class GatheredBlocks : public testing::Test {
protected:
    void SetUp() override {
        mode.rate = 44100;
        mode.encoding = EncodingSigned | Encoding16Bit;
        mode.fileName = dir.file("out.wav");
        mode.handle = -1;
        mode.ui = &capture;
    }
    void TearDown() override { mode.close(); }

    WaveFileMode mode;
    CaptureInterface capture;
    TempDir dir;
};

}  // namespace

TEST_F(GatheredBlocks, MoreBlocksThanOneGatheringHoldArriveInOrder) {
    const int blocks = int(3 * OutputGatherBytes / 16384) + 1;
    ASSERT_EQ(mode.open(), 0);
    for (int b = 0; b < blocks; ++b) {
        std::vector<int32_t> block = countingBlock(b);
        mode.write(block.data(), 4096);
        EXPECT_EQ(mode.dataBytes, int64_t(b + 1) * 16384);
    }
    mode.close();

    std::string file = read_file(dir.file("out.wav"));
    ASSERT_EQ(file.size(), 44u + size_t(blocks) * 16384u);
    EXPECT_EQ(le32(file, 40), uint32_t(blocks) * 16384u);
    for (size_t value = 0; value < size_t(blocks) * 8192; ++value) {
        size_t at = 44 + 2 * value;
        int16_t sample = int16_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8);
        ASSERT_EQ(sample, sampleNumber(int64_t(value))) << "value " << value;
    }
}

// A file size limit stops the file in the middle of a gathered write: the failure is reported
// once, the count is that of the data that reached the file, and the unfinished file goes.
TEST_F(GatheredBlocks, AWriteThatStopsHalfWayIsCountedTrulyAndLeavesNoFile) {
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 44 + 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    ASSERT_EQ(mode.open(), 0);
    for (int b = 0; b < 10; ++b) {
        std::vector<int32_t> block = countingBlock(b);
        mode.write(block.data(), 4096);
    }
    mode.close();
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(mode.dataBytes, 100000);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(mode.writeFailed);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{mode.fileName + ": File too large"});
}
