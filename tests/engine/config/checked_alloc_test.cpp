#include "engine/config/checked_alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/control/dumb_interface.h"
#include "tests/support/capture_interface.h"

TEST(CheckedAllocTest, TwoMebibytesAreAllowed) {
    CaptureInterface capture;
    void* memory = checked_alloc(capture, CheckedAllocLimit);
    ASSERT_NE(memory, nullptr);
    static_cast<char*>(memory)[CheckedAllocLimit - 1] = 1;
    std::free(memory);
}

TEST(CheckedAllocTest, OneByteMoreEndsTheProcessWithCodeTen) {
    // Before the interface is opened, the dumb interface's message box shows on standard
    // error in a program without windows.
    DumbInterface dumb;
    EXPECT_EXIT(checked_alloc(dumb, CheckedAllocLimit + 1), ::testing::ExitedWithCode(10),
                "KELVRANDEMION: Strange, I feel like allocating 2097153 bytes. This must be a bug.");
}

// The fatal stop is the interface's: one that must outlive it (the library's) leaves instead of
// ending the process.
TEST(CheckedAllocTest, AnInterfaceMayLeaveInsteadOfEndingTheProcess) {
    struct Unwound {};
    struct LeavingInterface : CaptureInterface {
        [[noreturn]] void fatalStop() override { throw Unwound{}; }
    } capture;
    EXPECT_THROW(checked_alloc(capture, CheckedAllocLimit + 1), Unwound);
    EXPECT_TRUE(capture.has("Strange, I feel like allocating 2097153 bytes. This must be a bug."));
    EXPECT_EQ(capture.displayCalls, std::vector<std::string>{});  // the interface stays open
}
