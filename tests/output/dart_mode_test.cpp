#include "output/dart_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/control/dumb_interface.h"
#include "output/raw_file_mode.h"
#include "platform/audio_device.h"
#include "platform/thread_priority.h"
#include "tests/support/capture_interface.h"
#include "tests/support/temp_dir.h"

namespace {

// The mode under test, reporting to an interface whose command word the tests set; and a raw
// file mode to compare its bytes with.
DartMode dartMode;
RawFileMode rawFileMode;
std::atomic<int32_t> pendingCommand{CommandNone};
DumbInterface& interface = [] () -> DumbInterface& {
    static DumbInterface ui;
    ui.commands = &pendingCommand;
    dartMode.ui = &ui;
    return ui;
}();

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int64_t elapsedMs(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

struct PriorityCall {
    int32_t priorityClass;
    int32_t delta;
    ThreadId thread;
    int32_t queued;  // dartMode.buffersQueued when the call was made
};

std::mutex callsLock;
std::vector<PriorityCall> priorityCalls;

int32_t recordPriority(int32_t priorityClass, int32_t delta, ThreadId thread) {
    std::lock_guard<std::mutex> guard(callsLock);
    priorityCalls.push_back({priorityClass, delta, thread, dartMode.buffersQueued.load()});
    return 0;
}

std::vector<PriorityCall> takePriorityCalls() {
    std::lock_guard<std::mutex> guard(callsLock);
    return std::move(priorityCalls);
}

// A block of mix values that covers the whole range and beyond (so that some values clip),
// different for every seed.
std::vector<int32_t> mixBlock(int32_t frames, int32_t channels, uint32_t seed) {
    std::vector<int32_t> values(static_cast<size_t>(frames) * channels);
    uint32_t state = seed * 2654435761u + 1;
    for (int32_t& value : values) {
        state = state * 1664525u + 1013904223u;
        value = static_cast<int32_t>(state) >> 2;  // about +-2^29: twice the full scale
    }
    return values;
}

// Pauses the open device and queues two blocks of 4096 frames on it; true when both wait.
bool pauseAndQueueTwoBlocks(int32_t channels, uint32_t firstSeed) {
    if (audio_device_pause(dartMode.deviceId) != 0) return false;
    for (uint32_t seed : {firstSeed, firstSeed + 1}) {
        std::vector<int32_t> block = mixBlock(4096, channels, seed);
        dartMode.write(block.data(), 4096);
    }
    return dartMode.buffersQueued.load() == 2;
}

void waitUntilPlayed(int32_t timeoutMs = 5000) {
    Clock::time_point start = Clock::now();
    while (dartMode.buffersQueued.load() > 0 && elapsedMs(start) < timeoutMs)
        std::this_thread::sleep_for(milliseconds(1));
}

class DartModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        takePriorityCalls();
        set_thread_priority_hook(recordPriority);
        dartMode.tuning.setBufferCount(40);
        dartMode.rate = 44100;
        dartMode.encoding = EncodingSigned | Encoding16Bit;
    }
    void TearDown() override {
        if (dartMode.deviceId.load() == 0)
            dartMode.buffersQueued = 0;  // counts set by hand, no device
        dartMode.close();
        set_thread_priority_hook(nullptr);
    }
};

// --- What reaches the device -----------------------------------------------------------

// Plays the device into `file` with the disk driver: at the device's own pace, or, with a
// delay of "0", as fast as it can.
void playDeviceInto(const std::string& file, const char* delay) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    if (delay)
        setenv("SDL_DISKAUDIODELAY", delay, 1);
    else
        unsetenv("SDL_DISKAUDIODELAY");
}

// What the raw file mode writes of `blocks` in the encoding the device plays.
std::string rawBytes(const std::string& file, int32_t rate, int32_t encoding,
                     const std::vector<std::vector<int32_t>>& blocks, int32_t channels) {
    rawFileMode.rate = rate;
    rawFileMode.encoding = encoding;
    rawFileMode.fileName = file;
    EXPECT_EQ(rawFileMode.open(), 0);
    for (std::vector<int32_t> block : blocks)
        rawFileMode.write(block.data(), int32_t(block.size()) / channels);
    rawFileMode.close();
    return read_file(file);
}

struct FormatCase {
    const char* name;
    int32_t rate;
    int32_t requested;  // encoding asked for
    int32_t played;     // encoding after open
    uint32_t bufferBytes;
};

void PrintTo(const FormatCase& format, std::ostream* out) { *out << format.name; }

class DartBytesTest : public DartModeTest, public ::testing::WithParamInterface<FormatCase> {};

// The disk driver writes every byte the device plays to a file, with whole blocks of silence
// before the first buffer and after the last.
TEST_P(DartBytesTest, DevicePlaysExactlyWhatTheRawFileModeWrites) {
    const FormatCase& format = GetParam();
    TempDir folder;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", folder.file("device.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    dartMode.rate = format.rate;
    dartMode.encoding = format.requested;

    testing::internal::CaptureStdout();
    ASSERT_EQ(dartMode.open(), 0);
    std::string opened = testing::internal::GetCapturedStdout();
    EXPECT_EQ(opened, "");
    EXPECT_EQ(dartMode.encoding, format.played);
    EXPECT_EQ(dartMode.mixBuffers[0].capacity, format.bufferBytes);
    EXPECT_EQ(dartMode.ringSize, 40);
    EXPECT_EQ(dartMode.playerThreadId.load(), current_thread_id());

    rawFileMode.rate = format.rate;
    rawFileMode.encoding = format.played;
    rawFileMode.fileName = folder.file("file.raw");
    ASSERT_EQ(rawFileMode.open(), 0);

    // Queued while paused, the blocks play back to back; the short one ends a song.
    int32_t channels = (format.played & EncodingMono) ? 1 : 2;
    ASSERT_EQ(audio_device_pause(dartMode.deviceId), 0);
    testing::internal::CaptureStdout();
    uint32_t seed = 1;
    for (int32_t frames : {4096, 4096, 1000}) {
        std::vector<int32_t> toDevice = mixBlock(frames, channels, seed++);
        std::vector<int32_t> toFile = toDevice;
        dartMode.write(toDevice.data(), frames);
        rawFileMode.write(toFile.data(), frames);
    }
    dartMode.drain();
    rawFileMode.close();
    ASSERT_EQ(audio_device_resume(dartMode.deviceId), 0);
    waitUntilPlayed();
    std::this_thread::sleep_for(milliseconds(20));  // let the driver write out what it took
    dartMode.close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the song was over: no underrun";

    std::string expected = read_file(folder.file("file.raw"));
    std::string played = read_file(folder.file("device.raw"));
    ASSERT_EQ(expected.size(), (4096 + 4096 + 1000) * channels * format.bufferBytes /
                                   (4096 * channels));
    size_t at = played.find(expected);
    ASSERT_NE(at, std::string::npos) << "device bytes differ from the file's";
    char silence = (format.played & Encoding16Bit) ? '\0' : '\x80';
    std::string before = played.substr(0, at);
    std::string after = played.substr(at + expected.size());
    EXPECT_EQ(before, std::string(before.size(), silence));
    EXPECT_EQ(after, std::string(after.size(), silence));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DartBytesTest,
    ::testing::Values(
        FormatCase{"Signed16Stereo22050", 22050, EncodingSigned | Encoding16Bit,
                   EncodingSigned | Encoding16Bit, 16384},
        FormatCase{"Signed16Mono", 44100, EncodingMono | Encoding16Bit,
                   EncodingMono | EncodingSigned | Encoding16Bit, 8192},
        FormatCase{"Unsigned8Stereo", 44100, EncodingSigned, 0, 8192},
        FormatCase{"Unsigned8Mono", 8000, EncodingMono, EncodingMono, 4096},
        // Mu-law and byte-swapped requests play linear little-endian PCM.
        FormatCase{"ULawSwappedRequest", 44100, Encoding16Bit | EncodingULaw | EncodingByteSwap,
                   EncodingSigned | Encoding16Bit, 16384}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// --- The ring and the writer -----------------------------------------------------------

TEST_F(DartModeTest, WriterWaitsForRoomAndTheRingNeverHoldsMore) {
    dartMode.tuning.setBufferCount(4);
    dartMode.encoding = EncodingMono;
    ASSERT_EQ(dartMode.open(), 0);
    ASSERT_EQ(dartMode.ringSize, 4);
    EXPECT_EQ(dartMode.wakeThreshold.load(), 2);

    constexpr int32_t blocks = 40;
    constexpr int32_t frames = 1024;  // about 23 ms each
    int32_t mostQueued = 0;
    Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < blocks; ++i) {
        std::vector<int32_t> block = mixBlock(frames, 1, i);
        dartMode.write(block.data(), frames);
        mostQueued = std::max(mostQueued, dartMode.buffersQueued.load());
    }
    int64_t writing = elapsedMs(start);
    dartMode.close();
    EXPECT_EQ(dartMode.buffersQueued.load(), 0);
    EXPECT_EQ(dartMode.deviceId.load(), 0);

    EXPECT_LE(mostQueued, 4);
    // All but the last few blocks had to wait for the device to play earlier ones.
    EXPECT_GE(writing, (blocks - 5) * frames * 1000 / 44100 * 8 / 10);
    std::vector<PriorityCall> calls = takePriorityCalls();
    ASSERT_GE(calls.size(), static_cast<size_t>(blocks));
    for (const PriorityCall& call : calls) {
        EXPECT_LE(call.queued, 4);
        EXPECT_EQ(call.thread, current_thread_id());
    }
}

TEST_F(DartModeTest, BufferCountOutsideTheRingIsBroughtIntoItWhileTheMarksFollowTheSetting) {
    struct Case {
        int32_t count, ring, low, mid, high;
    };
    const Case cases[] = {{80, 50, 20, 40, 60}, {50, 50, 12, 25, 37}, {1, 1, 0, 0, 0},
                          {0, 1, 0, 0, 0},      {-7, 1, -1, -3, -5}};
    for (const Case& c : cases) {
        dartMode.tuning.bufferCount = c.count;
        ASSERT_EQ(dartMode.open(), 0) << c.count;
        EXPECT_EQ(dartMode.ringSize, c.ring) << c.count;
        EXPECT_EQ(dartMode.tuning.lowWaterMark.load(), c.low) << c.count;
        EXPECT_EQ(dartMode.tuning.midWaterMark.load(), c.mid) << c.count;
        EXPECT_EQ(dartMode.tuning.highWaterMark.load(), c.high) << c.count;
        EXPECT_EQ(dartMode.wakeThreshold.load(), c.mid) << c.count;
        EXPECT_NE(dartMode.mixBuffers[c.ring - 1].data, nullptr) << c.count;
        // Wraps around the ring at least once; a writer waiting for room is woken when the
        // ring is empty even where the middle mark is 0.
        Clock::time_point start = Clock::now();
        for (uint32_t seed : {1u, 2u, 3u}) {
            std::vector<int32_t> block = mixBlock(512, 2, seed);
            dartMode.write(block.data(), 512);
        }
        dartMode.close();
        EXPECT_LT(elapsedMs(start), 1500) << c.count;
        EXPECT_EQ(dartMode.buffersQueued.load(), 0) << c.count;
        EXPECT_EQ(dartMode.mixBuffers[0].data, nullptr) << c.count;
    }
}

TEST_F(DartModeTest, WriterThatGetsNoBufferBackForThreeSecondsRefillsTheNextOne) {
    dartMode.tuning.setBufferCount(2);
    ASSERT_EQ(dartMode.open(), 0);
    dartMode.buffersQueued = 2;  // a full ring the device will never report

    std::vector<int32_t> block = mixBlock(4096, 2, 3);
    std::vector<int32_t> original = block;
    Clock::time_point start = Clock::now();
    dartMode.write(block.data(), 4096);
    int64_t waited = elapsedMs(start);
    EXPECT_GE(waited, dartWriteWaitMs - 10);
    EXPECT_LT(waited, dartWriteWaitMs + 1000);
    EXPECT_EQ(dartMode.nextBuffer, 1);
    EXPECT_EQ(std::memcmp(dartMode.mixBuffers[0].data, block.data(), 16384), 0);
    EXPECT_NE(std::memcmp(block.data(), original.data(), 16384), 0) << "converted in place";

    // The buffer written was queued and plays: only the two the device never reports remain.
    start = Clock::now();
    while (dartMode.buffersQueued.load() > 2 && elapsedMs(start) < 2000)
        std::this_thread::sleep_for(milliseconds(1));
    EXPECT_EQ(dartMode.buffersQueued.load(), 2);
    dartMode.buffersQueued = 0;
}

// A paused device is not a stuck one: the writer waits for the resume however long it takes
// and overwrites nothing queued, unless a play command comes, which drops the block.
TEST_F(DartModeTest, PausedDeviceKeepsItsQueuedBuffersUntilResumed) {
    dartMode.tuning.setBufferCount(2);
    ASSERT_EQ(dartMode.open(), 0);
    ASSERT_TRUE(pauseAndQueueTwoBlocks(2, 1));
    std::vector<uint8_t> first(dartMode.mixBuffers[0].data, dartMode.mixBuffers[0].data + 16384);

    std::atomic<bool> written{false};
    std::thread writer([&] {
        std::vector<int32_t> block = mixBlock(4096, 2, 3);
        dartMode.write(block.data(), 4096);
        written = true;
    });
    std::this_thread::sleep_for(milliseconds(dartWriteWaitMs + 500));
    EXPECT_FALSE(written.load());
    EXPECT_EQ(dartMode.buffersQueued.load(), 2);
    EXPECT_EQ(std::memcmp(dartMode.mixBuffers[0].data, first.data(), first.size()), 0);

    Clock::time_point start = Clock::now();
    ASSERT_EQ(audio_device_resume(dartMode.deviceId), 0);
    writer.join();
    EXPECT_LT(elapsedMs(start), 1000);
    EXPECT_EQ(dartMode.nextBuffer, 1);

    // Paused with a full ring again: a Stop ends the wait at once and the block is dropped.
    while (dartMode.buffersQueued.load() < 2) {
        std::vector<int32_t> block = mixBlock(4096, 2, 4);
        dartMode.write(block.data(), 4096);
    }
    ASSERT_EQ(audio_device_pause(dartMode.deviceId), 0);
    int32_t queued = dartMode.buffersQueued.load(), next = dartMode.nextBuffer;
    pendingCommand = CommandStop;
    std::vector<int32_t> block = mixBlock(4096, 2, 5);
    start = Clock::now();
    dartMode.write(block.data(), 4096);
    EXPECT_LT(elapsedMs(start), 500);
    EXPECT_EQ(dartMode.buffersQueued.load(), queued);
    EXPECT_EQ(dartMode.nextBuffer, next);
    pendingCommand = CommandNone;

    // Closing a paused device drops what it holds.
    start = Clock::now();
    dartMode.close();
    EXPECT_LT(elapsedMs(start), 2000);
    EXPECT_EQ(dartMode.buffersQueued.load(), 0);
    EXPECT_EQ(dartMode.deviceId.load(), 0);
}

// Stop on a paused device: what was queued while paused never plays.
TEST_F(DartModeTest, CloseOnAPausedDeviceDropsItsQueueWithoutPlayingIt) {
    TempDir folder;
    playDeviceInto(folder.file("device.raw"), nullptr);
    dartMode.rate = 8000;
    dartMode.encoding = EncodingMono;  // 8-bit unsigned: silence is 0x80
    ASSERT_EQ(dartMode.open(), 0);

    // Played before the pause, at the device's pace (about half a second).
    std::vector<int32_t> played = mixBlock(4096, 1, 1);
    std::string playedBytes = rawBytes(folder.file("played.raw"), 8000, EncodingMono, {played}, 1);
    dartMode.write(played.data(), 4096);
    waitUntilPlayed();
    ASSERT_EQ(dartMode.buffersQueued.load(), 0);

    ASSERT_TRUE(pauseAndQueueTwoBlocks(1, 2));
    dartMode.close();
    EXPECT_EQ(dartMode.buffersQueued.load(), 0);
    EXPECT_EQ(dartMode.deviceId.load(), 0);

    std::string device = read_file(folder.file("device.raw"));
    size_t at = device.find(playedBytes);
    ASSERT_NE(at, std::string::npos) << "the block played before the pause";
    std::string after = device.substr(at + playedBytes.size());
    EXPECT_EQ(after, std::string(after.size(), '\x80')) << "nothing after the stop";
}

// At 1000 Hz one buffer plays for about four seconds, longer than the three seconds a writer
// or close would wait on a faster device: with a ring of one buffer the writer waits for it to
// play instead of overwriting it, and close waits for the last one, so every byte reaches the
// device, in order.
TEST_F(DartModeTest, AtAThousandHertzEveryByteReachesTheDevice) {
    EXPECT_EQ(dartBufferWaitMs(44100), dartWriteWaitMs);
    EXPECT_EQ(dartBufferWaitMs(1000), 8192);

    TempDir folder;
    playDeviceInto(folder.file("device.raw"), nullptr);
    dartMode.tuning.setBufferCount(1);
    dartMode.rate = 1000;
    dartMode.encoding = EncodingMono;
    ASSERT_EQ(dartMode.open(), 0);
    std::vector<std::vector<int32_t>> blocks = {mixBlock(4096, 1, 1), mixBlock(4096, 1, 2)};
    std::string expected = rawBytes(folder.file("file.raw"), 1000, EncodingMono, blocks, 1);
    for (std::vector<int32_t> block : blocks) dartMode.write(block.data(), 4096);
    dartMode.drain();
    dartMode.close();

    std::string device = read_file(folder.file("device.raw"));
    size_t at = device.find(expected);
    ASSERT_NE(at, std::string::npos) << "device bytes differ from the raw file's";
    std::string before = device.substr(0, at);
    EXPECT_EQ(before, std::string(before.size(), '\x80'));
}

// Stop, Next, Prev and Restart are heard at once: a writer that waits for room goes on as soon
// as a command is there (its block dropped), and discard drops what is queued, so that close
// has nothing left to wait for.
TEST_F(DartModeTest, ACommandEndsTheWaitForRoomAndDiscardDropsTheQueue) {
    dartMode.tuning.setBufferCount(4);
    dartMode.rate = 8000;  // a block plays for half a second
    ASSERT_EQ(dartMode.open(), 0);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::vector<int32_t> block = mixBlock(4096, 2, seed);
        dartMode.write(block.data(), 4096);
    }
    ASSERT_GE(dartMode.buffersQueued.load(), 3);
    while (dartMode.buffersQueued.load() < 4) {
        std::vector<int32_t> block = mixBlock(4096, 2, 9);
        dartMode.write(block.data(), 4096);
    }
    int32_t next = dartMode.nextBuffer;
    pendingCommand = CommandNext;
    std::vector<int32_t> block = mixBlock(4096, 2, 5);
    Clock::time_point start = Clock::now();
    dartMode.write(block.data(), 4096);
    EXPECT_LT(elapsedMs(start), 300);  // not the half second a buffer takes to play
    EXPECT_EQ(dartMode.nextBuffer, next);
    pendingCommand = CommandNone;

    dartMode.discard();
    EXPECT_EQ(dartMode.buffersQueued.load(), 0);
    EXPECT_EQ(dartMode.wakeThreshold.load(), 2);
    dartMode.close();
    EXPECT_EQ(dartMode.deviceId.load(), 0);
}

TEST_F(DartModeTest, CloseGivesUpOnBuffersThatNeverComeBack) {
    ASSERT_EQ(dartMode.open(), 0);
    dartMode.buffersQueued = 1;  // a buffer the device will never report
    Clock::time_point start = Clock::now();
    dartMode.close();
    int64_t closing = elapsedMs(start);
    EXPECT_GE(closing, 2990);
    EXPECT_LT(closing, 4000);
    EXPECT_EQ(dartMode.deviceId.load(), 0);
    EXPECT_EQ(dartMode.buffersQueued.load(), 0);

    start = Clock::now();
    dartMode.close();  // the engine's second close returns at once
    EXPECT_LT(elapsedMs(start), 100);
    std::vector<PriorityCall> calls = takePriorityCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().priorityClass, PriorityRegular);
    EXPECT_EQ(calls.front().delta, -31);
    EXPECT_EQ(calls.back().priorityClass, PriorityRegular);
}

// --- The event callback ----------------------------------------------------------------

TEST_F(DartModeTest, PlayedBufferWakesTheWriterBelowTheThresholdAndAfterDrainOnlyNearlyEmpty) {
    dartMode.bufferFreed.reset();
    dartMode.wakeThreshold = 20;
    dartMode.buffersQueued = 21;
    dartMode.mixerEvent(0, nullptr, AudioEventWriteComplete);  // 20 left: not below
    EXPECT_FALSE(dartMode.bufferFreed.posted());
    dartMode.mixerEvent(0, nullptr, AudioEventWriteComplete);  // 19 left
    EXPECT_EQ(dartMode.bufferFreed.reset(), 1u);
    EXPECT_EQ(dartMode.wakeThreshold.load(), 20);

    dartMode.buffersQueued = 5;
    dartMode.drain();
    EXPECT_EQ(dartMode.wakeThreshold.load(), 2);
    for (int32_t left : {4, 3, 2}) {
        dartMode.mixerEvent(0, nullptr, AudioEventWriteComplete);
        EXPECT_FALSE(dartMode.bufferFreed.posted()) << left << " left";
    }
    dartMode.mixerEvent(0, nullptr, AudioEventWriteComplete);  // 1 left
    EXPECT_TRUE(dartMode.bufferFreed.posted());
    EXPECT_EQ(dartMode.wakeThreshold.load(), 20) << "back to the middle mark";

    dartMode.discard();
    EXPECT_EQ(dartMode.wakeThreshold.load(), 2);
}

TEST_F(DartModeTest, PriorityRowFollowsTheQueuedCount) {
    dartMode.playerThreadId = 4321;
    struct Case {
        int32_t queued;  // after the played buffer
        int32_t priorityClass;
        int32_t delta;
    };
    const Case cases[] = {
        {0, PriorityTimeCritical, -31},      {10, PriorityTimeCritical, -31},
        {11, PriorityForegroundServer, -31}, {20, PriorityForegroundServer, -31},
        {21, PriorityRegular, 31},           {30, PriorityRegular, 31},
        {31, PriorityIdleTime, 31},          {40, PriorityIdleTime, 31},
        {41, 0, 0},  // above the buffer count: no change
    };
    for (const Case& c : cases) {
        dartMode.buffersQueued = c.queued + 1;
        dartMode.mixerEvent(0, nullptr, AudioEventWriteComplete);
        std::vector<PriorityCall> calls = takePriorityCalls();
        if (c.priorityClass == 0) {
            EXPECT_TRUE(calls.empty()) << c.queued;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.queued;
        EXPECT_EQ(calls[0].priorityClass, c.priorityClass) << c.queued;
        EXPECT_EQ(calls[0].delta, c.delta) << c.queued;
        EXPECT_EQ(calls[0].thread, 4321);
    }

    // New tuning takes effect at the next played buffer.
    dartMode.tuning.priorityRowClass[RowIdleTime] = PriorityRegular;
    dartMode.buffersQueued = 36;
    dartMode.mixerEvent(0, nullptr, AudioEventWriteComplete);
    dartMode.tuning.setBufferCount(20);
    dartMode.buffersQueued = 31;
    dartMode.mixerEvent(0, nullptr, AudioEventWriteComplete);
    std::vector<PriorityCall> calls = takePriorityCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].priorityClass, PriorityRegular);
    EXPECT_EQ(calls[0].delta, 31);
}

// The lines go to standard error, and only when the interface was verbose at the open.
TEST_F(DartModeTest, StreamErrorsPrintTheirLineAndPutThePlayerBackToRegular) {
    dartMode.playerThreadId = 77;
    dartMode.buffersQueued = 3;
    for (bool verbose : {false, true}) {
        dartMode.reportDropouts = verbose;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        dartMode.mixerEvent(AudioStatusUnderrun, nullptr, AudioEventStreamError);
        dartMode.mixerEvent(AudioStatusOverrun, nullptr, AudioEventStreamError);
        dartMode.mixerEvent(1234, nullptr, AudioEventStreamError);
        dartMode.mixerEvent(AudioStatusUnderrun, nullptr, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  verbose ? "Sound card: underrun\nSound card: overrun\n" : "");
    }
    EXPECT_EQ(dartMode.buffersQueued.load(), 3);
    std::vector<PriorityCall> calls = takePriorityCalls();
    ASSERT_EQ(calls.size(), 4u);
    for (const PriorityCall& call : calls) {
        EXPECT_EQ(call.priorityClass, PriorityRegular);
        EXPECT_EQ(call.delta, -31);
        EXPECT_EQ(call.thread, 77);
    }
}

TEST_F(DartModeTest, UnderrunIsReportedOncePerDrySpellAndNotWhenTheSongIsOver) {
    dartMode.encoding = EncodingMono;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(dartMode.open(), 0);
    dartMode.reportDropouts = true;  // as after an open at the verbose levels
    std::this_thread::sleep_for(milliseconds(150));  // running before the first buffer
    for (int32_t spell = 0; spell < 2; ++spell) {
        std::vector<int32_t> block = mixBlock(1024, 1, spell);
        dartMode.write(block.data(), 1024);
        std::this_thread::sleep_for(milliseconds(250));  // many callbacks find nothing
    }
    std::vector<int32_t> block = mixBlock(1024, 1, 9);
    dartMode.write(block.data(), 1024);
    dartMode.drain();
    std::this_thread::sleep_for(milliseconds(250));
    dartMode.close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Sound card: underrun\nSound card: underrun\n");
}

// --- No device -------------------------------------------------------------------------

TEST_F(DartModeTest, WithoutAnAudioDeviceOpenFailsCleanly) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStdout();
    Clock::time_point start = Clock::now();
    EXPECT_EQ(dartMode.open(), -1);
    std::vector<int32_t> block = mixBlock(4096, 2, 1);
    dartMode.write(block.data(), 4096);
    dartMode.drain();
    dartMode.close();
    dartMode.close();
    EXPECT_LT(elapsedMs(start), 1000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(dartMode.deviceId.load(), 0);
    EXPECT_EQ(dartMode.buffersQueued.load(), 0);
    EXPECT_NE(audio_device_pause(dartMode.deviceId), 0) << "nothing to pause";
}

// --- Priority classes the process cannot use ----------------------------------------------

TEST(DartPriorityReport, NamesEachClassOutOfReachAtLevelTwo) {
    CaptureInterface capture;
    report_unreachable_classes(capture, {"Regular", "Time Critical"});
    ASSERT_EQ(capture.messages.size(), 2u);
    for (const CapturedMessage& message : capture.messages) {
        EXPECT_EQ(message.messageClass, EngineReport);
        EXPECT_EQ(message.level, 2);
    }
    EXPECT_EQ(capture.messages[1].text,
              "Cannot use the priority class \"Time Critical\"; the player thread keeps its "
              "priority there");
}

}  // namespace
