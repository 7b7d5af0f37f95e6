#include "platform/audio_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::atomic<int32_t> completions{0};
int32_t countCompletions(void*, uint32_t, AudioBuffer*, uint32_t flags) {
    if (flags & AudioEventWriteComplete) ++completions;
    return 0;
}

TEST(AudioDeviceTest, RefusesWhatItCannotDoWithoutTouchingMemory) {
    AudioBuffer ring[2] = {};
    EXPECT_EQ(audio_device_pause(0), AudioNotOpen);
    EXPECT_EQ(audio_device_queue(0, &ring[0]), AudioNotOpen);
    EXPECT_EQ(audio_device_close(0), AudioNotOpen);
    uint16_t id = 0;
    EXPECT_EQ(audio_device_open({44100, 24, 2}, &id), AudioBadParameter);
    EXPECT_EQ(audio_device_open({0, 16, 2}, &id), AudioBadParameter);

    ASSERT_EQ(audio_device_open({44100, 16, 2}, &id), AudioOk);
    EXPECT_NE(id, 0);
    uint16_t second = 0;
    EXPECT_EQ(audio_device_open({44100, 16, 2}, &second), AudioAlreadyOpen);
    EXPECT_EQ(audio_device_pause(id + 1), AudioNotOpen);
    EXPECT_EQ(audio_device_queue(id, &ring[0]), AudioBadParameter) << "no ring yet";
    EXPECT_EQ(audio_device_allocate(id, ring, 0, 64), AudioBadParameter);
    ASSERT_EQ(audio_device_allocate(id, ring, 2, 64), AudioOk);
    EXPECT_EQ(ring[1].data, ring[0].data + 64);
    EXPECT_EQ(ring[1].capacity, 64u);

    AudioBuffer foreign = {reinterpret_cast<uint8_t*>(&second), 64, 2};
    EXPECT_EQ(audio_device_queue(id, &foreign), AudioBadParameter);
    ring[0].length = 65;
    EXPECT_EQ(audio_device_queue(id, &ring[0]), AudioBadParameter);

    EXPECT_EQ(audio_device_free(id, ring, 2), AudioOk);
    EXPECT_EQ(ring[0].data, nullptr);
    EXPECT_EQ(audio_device_close(id), AudioOk);
    EXPECT_EQ(audio_device_pause(id), AudioNotOpen);
}

// A writer that gave up waiting may queue a buffer that is still queued: both entries play
// and complete.
TEST(AudioDeviceTest, BufferQueuedTwiceCompletesTwice) {
    uint16_t id = 0;
    AudioBuffer ring[1] = {};
    ASSERT_EQ(audio_device_open({44100, 8, 1}, &id), AudioOk);
    ASSERT_EQ(audio_device_allocate(id, ring, 1, 256), AudioOk);
    ring[0].length = 256;
    ASSERT_EQ(audio_device_queue(id, &ring[0]), AudioOk);
    ASSERT_EQ(audio_device_queue(id, &ring[0]), AudioOk);
    ASSERT_EQ(audio_device_setup(id, countCompletions, nullptr), AudioOk);
    for (int i = 0; i < 200 && completions < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(completions.load(), 2);
    EXPECT_EQ(audio_device_close(id), AudioOk);
}

TEST(AudioDeviceTest, ErrorTextCarriesTheAudioSystemsReason) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    uint16_t id = 0;
    ASSERT_EQ(audio_device_open({44100, 16, 2}, &id), AudioNoDriver);
    char text[100];
    audio_device_error_text(AudioNoDriver, text, sizeof text);
    EXPECT_EQ(std::string(text).rfind("the audio system could not start (", 0), 0u) << text;
    audio_device_error_text(AudioOutOfMemory, text, 8);
    EXPECT_STREQ(text, "not eno");
}

}  // namespace
