/*
 * Checks the console interface in two ways. Messages are written to standard error with a newline,
 * but only when their level is within its verbosity, and this holds both before and after opening.
 * A pending command is returned and then cleared, the same way the dumb interface does it.
 */
#include "engine/control/console_interface.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleInterfaceTest, WritesMessagesWithinItsVerbosityBeforeAndAfterOpening) {
    ConsoleInterface console;
    testing::internal::CaptureStderr();
    console.message(EngineReport, 1, "before %s", "opening");
    // This is dropped because level 2 is above the starting verbosity; the expected text shows it
    // never appears.
    console.message(EngineReport, 2, "too detailed");
    ASSERT_EQ(console.open(0, 0), 0);
    console.message(SongText, 1, "Track name: %s", "Piano");
    console.verbosity = 2;  // as -icv does
    console.message(EngineReport, 2, "now detailed enough");
    console.message(EngineReport, 3, "still too detailed");
    console.close();
    // Only the three messages within the verbosity at the time they were sent appear, in order,
    // each ending in a newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "before opening\nTrack name: Piano\nnow detailed enough\n");
}

TEST(ConsoleInterfaceTest, TakesPlayCommandsLikeTheDumbOne) {
    std::atomic<int32_t> pendingCommand{CommandNext};
    ConsoleInterface console;
    console.commands = &pendingCommand;
    int32_t value = 0;
    EXPECT_EQ(console.readCommand(44100, &value), CommandNext);
    EXPECT_EQ(pendingCommand, CommandNone);
}

}  // namespace
