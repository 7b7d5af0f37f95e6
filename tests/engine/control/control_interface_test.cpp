/*
 * Covers the dumb interface, whose messages reach the box hook installed here, and its command
 * reader. Verbosity filters only EngineReport messages (class 7 passes at level 4). Nothing is
 * shown once the interface is open, and text is cut to 255 characters. With no hook set, a box
 * goes to standard error as its caption, a colon and the text. readCommand returns and clears
 * commands 1–5, 8 and 11, and writes the value only for 4 and 5; any other value reads as
 * CommandNone and is cleared too.
 */
#include "engine/control/control_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/control/dumb_interface.h"
#include "platform/message_box.h"

namespace {

// Holds the text and caption of every box shown during a DumbInterfaceTest, in order; SetUp
// empties it.
std::vector<std::pair<std::string, std::string>> boxes;

void record_box(const char* text, const char* caption) { boxes.emplace_back(text, caption); }

class DumbInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        set_message_box_hook(record_box);
    }
    // Removes the hook, so MessageBoxTest, which runs with no hook, sees its box on standard error
    // instead of in this vector.
    void TearDown() override { set_message_box_hook(nullptr); }
};

TEST_F(DumbInterfaceTest, ShowsMessagesWithinItsVerbosityUntilOpened) {
    DumbInterface dumb;
    dumb.message(EngineReport, 2, "dropped %d", 2);
    dumb.message(EngineReport, 1, "shown %d", 1);
    dumb.verbosity += 2;  // as -ivv does
    dumb.message(EngineReport, 2, "now shown");
    dumb.message(7, 4, "other classes ignore the level");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], std::make_pair(std::string("shown 1"), std::string("KELVRANDEMION")));
    EXPECT_EQ(boxes[1].first, "now shown");

    // Opening returns 0 and sets opened to 1; from then on even a level-0 message adds no box.
    EXPECT_EQ(dumb.open(0, 0), 0);
    EXPECT_EQ(dumb.opened, 1);
    dumb.message(EngineReport, 0, "Instrument `%s' can't be found.", "piano");
    EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(DumbInterfaceTest, CutsLongMessagesTo255Characters) {
    std::string text(300, 'a');
    DumbInterface().message(EngineReport, 0, "%s", text.c_str());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, std::string(255, 'a'));
}

TEST(MessageBoxTest, WithoutWindowsTheBoxGoesToStandardError) {
    testing::internal::CaptureStderr();
    show_message_box("Sorry.", "KELVRANDEMION");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KELVRANDEMION: Sorry.\n");
}

TEST(ReadCommandTest, TakesAndClearsKnownCommands) {
    std::atomic<int32_t> pendingCommand{CommandNone};
    DumbInterface dumb;
    dumb.commands = &pendingCommand;
    for (int32_t command : {1, 2, 3, 4, 5, 8, 11}) {
        pendingCommand = command;
        int32_t value = -7;
        EXPECT_EQ(dumb.readCommand(22050, &value), command);
        EXPECT_EQ(pendingCommand, CommandNone);
        // Only commands 4 and 5 write the value: 110250 is 5 times the 22050 passed in. The other
        // commands leave -7 untouched.
        EXPECT_EQ(value, (command == 4 || command == 5) ? 110250 : -7) << command;
    }
}

TEST(ReadCommandTest, UnknownValuesReadAsNoneAndAreCleared) {
    std::atomic<int32_t> pendingCommand{CommandNone};
    DumbInterface dumb;
    dumb.commands = &pendingCommand;
    // Values in the gaps between the known commands, and values beyond them, negatives included,
    // all read as none.
    for (int32_t command : {0, 6, 7, 9, 10, 12, 100, -1}) {
        pendingCommand = command;
        int32_t value = 0;
        EXPECT_EQ(dumb.readCommand(44100, &value), CommandNone) << command;
        EXPECT_EQ(pendingCommand, CommandNone);
    }
}

}  // namespace
