#include "engine/config/checked_alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/capture_interface.h"

TEST(CheckedAllocTest, TwoMebibytesAreAllowed) {
    void* memory = checked_alloc(CheckedAllocLimit);
    ASSERT_NE(memory, nullptr);
    static_cast<char*>(memory)[CheckedAllocLimit - 1] = 1;
    std::free(memory);
}

TEST(CheckedAllocTest, OneByteMoreEndsTheProcessWithCodeTen) {
    // Before the interface is opened, the dumb interface's message box shows on standard
    // error in a program without windows.
    EXPECT_EXIT(checked_alloc(CheckedAllocLimit + 1), ::testing::ExitedWithCode(10),
                "KELVRANDEMION: Strange, I feel like allocating 2097153 bytes. This must be a bug.");
}

TEST(CheckedAllocTest, AnInstalledHandlerLeavesInsteadOfEndingTheProcess) {
    struct Unwound {};
    CaptureInterface capture;
    set_fatal_stop_handler([] { throw Unwound{}; });
    EXPECT_THROW(checked_alloc(CheckedAllocLimit + 1), Unwound);
    set_fatal_stop_handler(nullptr);
    EXPECT_TRUE(capture.has("Strange, I feel like allocating 2097153 bytes. This must be a bug."));
    EXPECT_EQ(capture.displayCalls, std::vector<std::string>{});  // the interface stays open
}
