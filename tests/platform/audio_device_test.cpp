/*
 * Exercises the audio device calls in their order of use: open with a format, allocate a ring of
 * buffers carved from one block, queue filled buffers, and register a callback with
 * audio_device_setup, after which the callback reports each finished buffer through its flags
 * argument. Calls made without an open device, a valid format, a ring, or a buffer lying inside
 * the ring are expected to return an error code rather than act. The disk-driver fixture sends
 * playback to a file through environment variables, so the played bytes can be read back to check
 * flushing and volume scaling. The completion counter is shared by every test that registers
 * countCompletions.
 */
#include "platform/audio_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Atomic because the test thread polls it while write-complete callbacks arrive from playback.
std::atomic<int32_t> completions{0};
// Has the callback shape audio_device_setup takes; only the write-complete flag is counted, other
// events are ignored, and it always returns 0.
int32_t countCompletions(void*, uint32_t, AudioBuffer*, uint32_t flags) {
    if (flags & AudioEventWriteComplete) ++completions;
    return 0;
}

// Format fields are rate, bits and channels, as the later tests show; 24 bits and a zero rate are
// both rejected at open, and the returned id must be nonzero.
TEST(AudioDeviceTest, RefusesWhatItCannotDoWithoutTouchingMemory) {
    AudioBuffer ring[2] = {};
    // No device is open yet, so handle 0 is refused by every call that needs one.
    EXPECT_EQ(audio_device_pause(0), AudioNotOpen);
    EXPECT_EQ(audio_device_queue(0, &ring[0]), AudioNotOpen);
    EXPECT_EQ(audio_device_close(0), AudioNotOpen);
    uint16_t id = 0;
    EXPECT_EQ(audio_device_open({44100, 24, 2}, &id), AudioBadParameter);
    EXPECT_EQ(audio_device_open({0, 16, 2}, &id), AudioBadParameter);

    ASSERT_EQ(audio_device_open({44100, 16, 2}, &id), AudioOk);
    EXPECT_NE(id, 0);
    uint16_t second = 0;
    // Only one device may be open at a time; a second open fails even with the same format.
    EXPECT_EQ(audio_device_open({44100, 16, 2}, &second), AudioAlreadyOpen);
    // A handle other than the one open returns NotOpen, not BadParameter.
    EXPECT_EQ(audio_device_pause(id + 1), AudioNotOpen);
    // Even an empty buffer cannot be queued until a ring has been allocated.
    EXPECT_EQ(audio_device_queue(id, &ring[0]), AudioBadParameter) << "no ring yet";
    EXPECT_EQ(audio_device_allocate(id, ring, 0, 64), AudioBadParameter);
    ASSERT_EQ(audio_device_allocate(id, ring, 2, 64), AudioOk);
    // Buffers lie back to back in one block: with capacity 64, buffer 1 starts 64 bytes after
    // buffer 0.
    EXPECT_EQ(ring[1].data, ring[0].data + 64);
    EXPECT_EQ(ring[1].capacity, 64u);

    // A buffer whose data points outside the allocated ring, here at a local variable, is refused.
    AudioBuffer foreign = {reinterpret_cast<uint8_t*>(&second), 64, 2};
    EXPECT_EQ(audio_device_queue(id, &foreign), AudioBadParameter);
    // A length of 65 is one past the capacity of 64, so queueing is refused.
    ring[0].length = 65;
    EXPECT_EQ(audio_device_queue(id, &ring[0]), AudioBadParameter);

    // Freeing also clears each buffer's data pointer.
    EXPECT_EQ(audio_device_free(id, ring, 2), AudioOk);
    EXPECT_EQ(ring[0].data, nullptr);
    EXPECT_EQ(audio_device_close(id), AudioOk);
    EXPECT_EQ(audio_device_pause(id), AudioNotOpen);
}

// A writer that gave up waiting may queue a buffer that is still queued: both entries play
// and complete.
TEST(AudioDeviceTest, BufferQueuedTwiceCompletesTwice) {
    // Two queue entries for the same buffer count separately: after setup the callback must report
    // two write completions within about one second (200 × 5 ms).
    uint16_t id = 0;
    AudioBuffer ring[1] = {};
    ASSERT_EQ(audio_device_open({44100, 8, 1}, &id), AudioOk);
    ASSERT_EQ(audio_device_allocate(id, ring, 1, 256), AudioOk);
    // 256 bytes of 8-bit mono at 44100 Hz is about 5.8 ms of sound, so both entries finish well
    // inside the wait.
    ring[0].length = 256;
    ASSERT_EQ(audio_device_queue(id, &ring[0]), AudioOk);
    ASSERT_EQ(audio_device_queue(id, &ring[0]), AudioOk);
    // The callback is registered only after both queue calls, and both entries must still be
    // reported through it.
    ASSERT_EQ(audio_device_setup(id, countCompletions, nullptr), AudioOk);
    for (int i = 0; i < 200 && completions < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(completions.load(), 2);
    EXPECT_EQ(audio_device_close(id), AudioOk);
}

// Played into a file by the disk driver at a sound card's pace (faster, it would write
// silence as fast as it can once the queue is empty).
class DiskDeviceTest : public ::testing::Test {
protected:
    // Puts the dummy driver back so later tests in this process write no file.
    void TearDown() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Selects the disk driver writing into `file`; unsetting the delay variable leaves the driver
    // at its default pace.
    std::string playIntoFile(const std::string& file) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");
        return file;
    }
};

// Polls up to 1000 × 5 ms, about five seconds, and returns true only for exactly `count`, so an
// extra completion also fails.
bool waitForCompletions(int32_t count) {
    for (int i = 0; i < 1000 && completions < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return completions == count;
}

// Stop, Next and the skips drop what is queued: it never plays, and each buffer is reported
// at once as played, so that the ring's count is back at none.
TEST_F(DiskDeviceTest, FlushDropsTheQueueAndReportsEachBuffer) {
    TempDir folder;
    std::string file = playIntoFile(folder.file("device.raw"));
    completions = 0;
    uint16_t id = 0;
    AudioBuffer ring[3] = {};
    ASSERT_EQ(audio_device_open({44100, 8, 1}, &id), AudioOk);
    ASSERT_EQ(audio_device_allocate(id, ring, 3, 4096), AudioOk);
    ASSERT_EQ(audio_device_setup(id, countCompletions, nullptr), AudioOk);
    // Paused before queueing so none of the filled buffers can start playing before the flush.
    ASSERT_EQ(audio_device_pause(id), AudioOk);
    for (AudioBuffer& buffer : ring) {
        // 0xC0 marks queued data; finding that byte in the output file means a dropped buffer
        // reached the device.
        std::memset(buffer.data, 0xC0, buffer.capacity);
        buffer.length = buffer.capacity;
        ASSERT_EQ(audio_device_queue(id, &buffer), AudioOk);
    }
    // The flush reports all three buffers before it returns: the count is checked right after,
    // with no wait.
    EXPECT_EQ(audio_device_flush(id), AudioOk);
    EXPECT_EQ(completions.load(), 3);
    // Resuming and playing for 300 ms gives anything that survived the flush the chance to reach
    // the file.
    ASSERT_EQ(audio_device_resume(id), AudioOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(audio_device_close(id), AudioOk);
    EXPECT_EQ(read_file(file).find('\xC0'), std::string::npos) << "a dropped buffer played";
    // After close, flush returns NotOpen like the other calls.
    EXPECT_EQ(audio_device_flush(id), AudioNotOpen);
}

// The volume scales what the device plays, around the silence of each sample kind.
TEST_F(DiskDeviceTest, VolumeScalesWhatPlays) {
    struct Case {
        int32_t bits;
        int32_t percent;
        std::string queued, played;  // one value
    };
    // At 0 % the expected output is the 8-bit silence value whatever was queued, and at 100 % it
    // equals the input.
    const std::vector<Case> cases = {
        {16, 50, std::string("\x10\x27", 2), std::string("\x88\x13", 2)},   // 10000 -> 5000
        {16, 25, std::string("\xF0\xD8", 2), std::string("\x3C\xF6", 2)},   // -10000 -> -2500
        {8, 50, "\xC0", "\xA0"},                                              // 64 above 128 -> 32
        {8, 0, std::string("\0", 1), "\x80"},
        {16, 100, std::string("\x10\x27", 2), std::string("\x10\x27", 2)},
    };
    for (const Case& c : cases) {
        TempDir folder;
        std::string file = playIntoFile(folder.file("device.raw"));
        completions = 0;
        // Volume is a process-wide setting, read back at once and set before the device is opened.
        audio_device_set_volume(c.percent);
        EXPECT_EQ(audio_device_volume(), c.percent);
        uint16_t id = 0;
        AudioBuffer ring[1] = {};
        ASSERT_EQ(audio_device_open({44100, c.bits, 1}, &id), AudioOk);
        ASSERT_EQ(audio_device_allocate(id, ring, 1, 2048), AudioOk);
        // Repeats the one sample value over the 2048-byte buffer; 2048 is a multiple of both 1 and
        // 2, so no partial sample remains at the end.
        for (uint32_t at = 0; at < ring[0].capacity; at += uint32_t(c.queued.size()))
            std::memcpy(ring[0].data + at, c.queued.data(), c.queued.size());
        ring[0].length = ring[0].capacity;
        ASSERT_EQ(audio_device_queue(id, &ring[0]), AudioOk);
        ASSERT_EQ(audio_device_setup(id, countCompletions, nullptr), AudioOk);
        // Waiting for the single completion ensures the buffer has played before close.
        ASSERT_TRUE(waitForCompletions(1));
        EXPECT_EQ(audio_device_close(id), AudioOk);
        std::string device = read_file(file);
        std::string expected;
        for (uint32_t at = 0; at < ring[0].capacity; at += uint32_t(c.queued.size())) expected += c.played;
        // Searched as a run anywhere in the file, because the disk driver writes silence around
        // the buffer's sound.
        EXPECT_NE(device.find(expected), std::string::npos) << c.bits << " bits at " << c.percent << " %";
    }
    // Values above 100 are clamped to 100; the last call restores full volume for later tests.
    audio_device_set_volume(150);
    EXPECT_EQ(audio_device_volume(), 100);
    audio_device_set_volume(100);
}

// An unknown driver name makes open fail with AudioNoDriver; the text must start with the fixed
// phrase and an opening parenthesis before the audio system's reason.
TEST(AudioDeviceTest, ErrorTextCarriesTheAudioSystemsReason) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    uint16_t id = 0;
    ASSERT_EQ(audio_device_open({44100, 16, 2}, &id), AudioNoDriver);
    char text[100];
    audio_device_error_text(AudioNoDriver, text, sizeof text);
    EXPECT_EQ(std::string(text).rfind("the audio system could not start (", 0), 0u) << text;
    // The text is cut to fit its buffer including the terminator: a size of 8 keeps 7 characters.
    audio_device_error_text(AudioOutOfMemory, text, 8);
    EXPECT_STREQ(text, "not eno");
}

}  // namespace
