/*
 * Checks WaveFileMode, which writes a 44-byte RIFF WAVE header at open, appends PCM frames and
 * counts them in dataBytes. At close it writes the true RIFF and data sizes when the output can be
 * rewound. The tests read the finished file back and check its header fields and the encoding open
 * forces. They also cover file permissions, reports through CaptureInterface, the handle after one
 * or two closes, standard output, and the cut at the most a WAVE holds. Every run needs open
 * before write and close before the file is read.
 */
#include "output/wave_file_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "output/output_mode.h"
#include "tests/support/capture_interface.h"
#include "tests/support/temp_dir.h"

namespace {

uint32_t le32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

uint32_t le16(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
}

class WaveFileModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mode.rate = 44100;
        mode.encoding = EncodingSigned | Encoding16Bit;
        mode.fileName = path;
        mode.handle = -1;
        mode.ui = &capture;
    }
    void TearDown() override { mode.close(); }

    // Writes `frames` frames whose every value is `mix`.
    void writeFrames(int32_t frames, int32_t mix) {
        std::vector<int32_t> block(2 * size_t(frames), mix);
        mode.write(block.data(), frames);
    }

    WaveFileMode mode;
    CaptureInterface capture;
    TempDir dir;
    std::string path = dir.file("out.wav");
};

TEST_F(WaveFileModeTest, HeaderOfEachFormatAndTheSizesOfOneFrame) {
    struct Format {
        int32_t encoding;
        int32_t rate;
        uint32_t channels, bytesPerSecond, blockAlign, bits;
    };
    // bytesPerSecond is rate times blockAlign. For example, 22050 mono 16-bit gives 22050 * 2 =
    // 44100, and encoding 0, stereo unsigned 8-bit, gives 8000 * 2 = 16000.
    const Format formats[] = {
        {EncodingSigned | Encoding16Bit, 44100, 2, 176400, 4, 16},
        {EncodingMono, 44100, 1, 44100, 1, 8},
        {EncodingMono | Encoding16Bit | EncodingSigned, 22050, 1, 44100, 2, 16},
        {0, 8000, 2, 16000, 2, 8},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(testing::Message() << "encoding " << f.encoding);
        mode.encoding = f.encoding;
        mode.rate = f.rate;
        ASSERT_EQ(mode.open(), 0);
        writeFrames(1, 0);
        mode.close();

        std::string file = read_file(path);
        ASSERT_EQ(file.size(), 44u + f.blockAlign);
        EXPECT_EQ(file.substr(0, 4), "RIFF");
        // One frame was written, so the data size equals blockAlign, and the RIFF size counts
        // everything after its first 8 bytes: 36 + blockAlign.
        EXPECT_EQ(le32(file, 4), 36u + f.blockAlign);
        EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
        // A format chunk of 16 bytes with format tag 1, plain PCM.
        EXPECT_EQ(le32(file, 16), 16u);
        EXPECT_EQ(le16(file, 20), 1u);
        EXPECT_EQ(le16(file, 22), f.channels);
        EXPECT_EQ(le32(file, 24), uint32_t(f.rate));
        EXPECT_EQ(le32(file, 28), f.bytesPerSecond);
        EXPECT_EQ(le16(file, 32), f.blockAlign);
        EXPECT_EQ(le16(file, 34), f.bits);
        EXPECT_EQ(file.substr(36, 4), "data");
        EXPECT_EQ(le32(file, 40), f.blockAlign);
    }
}

TEST_F(WaveFileModeTest, CloseWritesTheSizesOfEverythingWritten) {
    ASSERT_EQ(mode.open(), 0);
    // 4000 + 96 = 4096 stereo frames of 4 bytes make 16384 data bytes, and the RIFF size is 16384
    // + 36 = 16420.
    writeFrames(4000, 0x1234 * 8192);
    writeFrames(96, -8192);  // a song's short last block
    EXPECT_EQ(mode.dataBytes, 16384);
    mode.close();

    std::string file = read_file(path);
    ASSERT_EQ(file.size(), 44u + 16384u);
    EXPECT_EQ(le32(file, 4), 16420u);
    EXPECT_EQ(le32(file, 40), 16384u);
    // 0x1234 * 8192 comes out as the sample 0x1234, and -8192 as -1, that is 0xFFFF. The first
    // frame after the 4000 starts at byte 44 + 4 * 4000.
    EXPECT_EQ(le16(file, 44), 0x1234u);
    EXPECT_EQ(le16(file, 44 + 4 * 3999 + 2), 0x1234u);
    EXPECT_EQ(le16(file, 44 + 4 * 4000), 0xFFFFu);
    EXPECT_EQ(le16(file, file.size() - 2), 0xFFFFu);
    EXPECT_EQ(mode.handle, -1);
}

// Whatever was asked for, a WAVE file holds signed little-endian 16-bit or unsigned 8-bit PCM.
TEST_F(WaveFileModeTest, OpenTurnsTheEncodingIntoWavePcm) {
    struct Adjustment {
        int32_t asked;
        int32_t given;
        std::string bytes;  // of the mix value 0x1234 * 8192 (16-bit) or 1 << 21 (8-bit)
    };
    // A 16-bit request loses μ-law and byte swap and gains the signed flag. An 8-bit request loses
    // both μ-law and signed, so 1 << 21 becomes 1, stored unsigned as 0x81.
    const Adjustment adjustments[] = {
        {Encoding16Bit, Encoding16Bit | EncodingSigned, "\x34\x12"},
        {Encoding16Bit | EncodingULaw, Encoding16Bit | EncodingSigned, "\x34\x12"},
        {Encoding16Bit | EncodingSigned | EncodingByteSwap, Encoding16Bit | EncodingSigned,
         "\x34\x12"},
        {EncodingSigned, 0, "\x81"},
        {EncodingULaw | EncodingSigned, 0, "\x81"},
    };
    for (const auto& a : adjustments) {
        SCOPED_TRACE(testing::Message() << "asked " << a.asked);
        mode.encoding = a.asked | EncodingMono;
        ASSERT_EQ(mode.open(), 0);
        EXPECT_EQ(mode.encoding, a.given | EncodingMono);
        int32_t value = (a.given & Encoding16Bit) ? 0x1234 * 8192 : 1 << 21;
        mode.write(&value, 1);
        mode.close();
        std::string file = read_file(path);
        EXPECT_EQ(le16(file, 34), (a.given & Encoding16Bit) ? 16u : 8u);
        EXPECT_EQ(file.substr(44), a.bytes);
    }
}

TEST_F(WaveFileModeTest, NewFilesAreReadableByAllAndOldOnesAreReplaced) {
    // With the umask cleared, the permissions seen are exactly those open asks for. It is restored
    // straight after so later files are unaffected.
    mode_t previous = umask(0);
    ASSERT_EQ(mode.open(), 0);
    umask(previous);
    writeFrames(100, 0);
    mode.close();
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    // Opening the same name again replaces the earlier file: 44 header bytes plus one 4-byte
    // frame, not the 400 bytes written before.
    ASSERT_EQ(mode.open(), 0);
    writeFrames(1, 0);
    mode.close();
    EXPECT_EQ(read_file(path).size(), 48u);
}

// A second close must not touch the descriptor number again: by then it may belong to
// another file.
TEST_F(WaveFileModeTest, ASecondCloseDoesNothing) {
    ASSERT_EQ(mode.open(), 0);
    int closedNumber = mode.handle;
    writeFrames(1, 0);
    mode.close();
    // The lowest free descriptor number is reused, so the file opened here takes the number the
    // mode just closed.
    int other = open(dir.write("other", "x").c_str(), O_RDONLY);
    ASSERT_EQ(other, closedNumber);
    // This second close must leave that descriptor open and must not rewrite the header, whose
    // data size stays that of one 4-byte frame.
    mode.close();
    EXPECT_NE(fcntl(other, F_GETFD), -1);
    close(other);
    EXPECT_EQ(mode.handle, -1);
    EXPECT_EQ(le32(read_file(path), 40), 4u);
    mode.drain();
    mode.discard();
}

TEST_F(WaveFileModeTest, AFileThatCannotBeCreatedIsReported) {
    mode.fileName = dir.file("missing/out.wav");
    EXPECT_EQ(mode.open(), -1);
    EXPECT_EQ(mode.handle, -1);
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{mode.fileName + ": No such file or directory"});
    EXPECT_EQ(capture.messages[0].level, 0);
    EXPECT_EQ(capture.messages[0].messageClass, EngineReport);
}

// Standard output cannot be rewound: the header keeps its placeholder sizes.
TEST_F(WaveFileModeTest, StandardOutputKeepsThePlaceholderSizes) {
    std::string captured = dir.file("stdout");
    std::fflush(stdout);
    // Descriptor 1 is pointed at a file so that what the mode writes to standard output can be
    // read back. stdout is flushed first so no buffered text lands in it, and the saved copy
    // restores it afterwards.
    int savedStdout = dup(1);
    int target = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(target, 0);
    dup2(target, 1);
    close(target);

    // The name "-" makes the mode write to descriptor 1 instead of opening a file.
    mode.fileName = "-";
    int32_t opened = mode.open();
    int32_t handle = mode.handle;
    writeFrames(10, 0);
    mode.close();
    mode.close();

    dup2(savedStdout, 1);
    close(savedStdout);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(mode.handle, -1);
    EXPECT_NE(fcntl(1, F_GETFD), -1);  // standard output itself stays open
    std::string file = read_file(captured);
    ASSERT_EQ(file.size(), 44u + 40u);
    // Ten frames give 40 data bytes, but both sizes keep the placeholder 0xFFFFFFFF because the
    // header could not be rewritten.
    EXPECT_EQ(le32(file, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(file, 40), 0xFFFFFFFFu);
}

// A full device: the failure is said once for the run and remembered; what never reached the
// file is not counted.
TEST_F(WaveFileModeTest, AFailingWriteIsReportedOnceAndRemembered) {
    // /dev/full fails every write, so no byte is counted in dataBytes and the two blocks bring
    // only one report.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    mode.fileName = "/dev/full";
    ASSERT_EQ(mode.open(), 0);
    writeFrames(4096, 0);
    writeFrames(4096, 0);
    EXPECT_EQ(mode.dataBytes, 0);
    mode.close();
    EXPECT_TRUE(mode.writeFailed);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"/dev/full: No space left on device"});
    EXPECT_EQ(capture.messages[0].level, 0);

    // A new run on a writable file starts with writeFailed cleared.
    mode.fileName = path;
    ASSERT_EQ(mode.open(), 0);
    EXPECT_FALSE(mode.writeFailed);
}

}  // namespace

namespace {

// A WAVE file holds at most 4 GiB (its sizes have 32 bits; the limit is lowered here to reach
// it): whole frames up to it are kept, the cut is said once with the length the file holds,
// the run is asked to stop and the sizes stay true.
TEST_F(WaveFileModeTest, WhatPassesTheMostAWaveHoldsIsLeftOutAndSaid) {
    // The mode asks the run to stop through capture.commands, so the test lends it a value it can
    // read afterwards.
    std::atomic<int32_t> commands{CommandNone};
    capture.commands = &commands;
    // 176400 + 10 bytes hold 44102 whole 4-byte frames with 2 bytes left over. So 176408 data
    // bytes are kept of the 12 * 4096 = 49152 frames sent.
    mode.sampleByteLimit = 44100 * 4 + 10;  // one second and two and a half frames
    ASSERT_EQ(mode.open(), 0);
    for (int b = 0; b < 12; ++b) writeFrames(4096, 0);
    mode.close();

    std::string file = read_file(path);
    ASSERT_EQ(file.size(), 44u + 44102u * 4);
    EXPECT_EQ(le32(file, 40), 44102u * 4);
    EXPECT_TRUE(mode.outputCut);
    EXPECT_EQ(commands.load(), CommandStop);
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{path + ": a RIFF WAVE file holds at most 0:01 of sound at "
                                              "this rate and format; the rest is left out (RF64, "
                                              "Wave64, CAF and FLAC files hold more)"});
}

}  // namespace
