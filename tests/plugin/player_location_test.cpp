// Finding or starting the player when an instance is created: the stored folder, the Registry
// Path dialog loop with its messages, the bounded wait for the started player's window, and the
// folder the started player is sent (414). The player is the stand-in program.
#include "plugin/player_location.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/host/modal_answers.h"
#include "plugin/player_hand_off.h"
#include "plugin/plugin_settings.h"
#include "tests/plugin/support/plugin_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Shown the first time the player is neither running nor found in the stored folder.
const std::string longMessage = std::string("message: ") + DemonNotFoundTitle + " | " + DemonNotFoundFirstText;
// Shown in place of longMessage on each later pass through the Registry Path dialog loop, after a
// folder was entered that still did not start the player.
const std::string shortMessage = std::string("message: ") + DemonNotFoundTitle + " | " + DemonNotFoundAgainText;

// Each test drives instance creation's player lookup directly, outside the plug-in library. It
// scripts the modal dialogs through ModalAnswers and records every line they show.
class PlayerLocationTest : public ::testing::Test {
protected:
    // Runs instance creation's part with the given answers; what was shown.
    Lines createInstance(const std::vector<QString>& queued) {
        Lines seen;
        // Each message or dialog shown while answers lives is appended to seen. The queued answers
        // are used in order, one per modal.
        ModalAnswers answers([&](const QString& line) { seen.push_back(line.toStdString()); }, true);
        for (const QString& answer : queued) answers.queue(answer);
        find_or_start_player();
        // A leftover answer means fewer modals came than the test scripted, so the dialog sequence
        // differs even if seen looks right.
        EXPECT_EQ(answers.pending(), 0);
        return seen;
    }
    // The /proc/<pid>/cwd of the player found now.
    std::string playerFolder() {
        // Empty when no player window is found; the empty result then never matches a folder path.
        WindowAddress window = find_player_window();
        if (window.empty()) return "";
        // The kernel's cwd link of the window's process gives the folder the started player
        // actually runs in.
        return std::filesystem::read_symlink("/proc/" + std::to_string(window.pid) + "/cwd").string();
    }
};

// A player is already running, so the stored folder is never read: no modal, no start, and after
// 100 ms of events still no command sent to it.
TEST_F(PlayerLocationTest, RunningPlayerIsLeftAsItIs) {
    RecordingPlayer player;
    write_player_directory("/nowhere");
    EXPECT_TRUE(createInstance({}).empty());
    EXPECT_FALSE(playerWindow.empty());
    run_events(100);
    EXPECT_TRUE(player.commands().empty());
}

// The other window's title has text after the player name, so it is not taken as the player. The
// player is started from the stored folder and receives the 414, while the other window gets
// nothing.
TEST_F(PlayerLocationTest, WindowWhoseTitleGoesOnIsNotThePlayer) {
    RecordingPlayer other("Untitled - KELVRAN powered by veltrona - song.mid");
    StandInPlayerFolder folder;
    write_player_directory(folder.path());
    EXPECT_TRUE(createInstance({}).empty());
    EXPECT_EQ(folder.log_lines(2), (Lines{"start " + folder.path(), "414 sent " + folder.path()}));
    EXPECT_TRUE(other.commands().empty());
}

// Start and 414 must both name the stored folder, and the process's own working folder must match
// it too.
TEST_F(PlayerLocationTest, StoredFolderStartsThePlayerThereAndSendsItThatFolder) {
    StandInPlayerFolder folder;
    write_player_directory(folder.path());
    EXPECT_TRUE(createInstance({}).empty());
    EXPECT_EQ(folder.log_lines(2), (Lines{"start " + folder.path(), "414 sent " + folder.path()}));
    EXPECT_EQ(playerFolder(), folder.path());
    // The next instance finds it running.
    EXPECT_TRUE(createInstance({}).empty());
    // Still two log lines: the second lookup found the window, so it neither started a second
    // player nor sent another 414.
    EXPECT_EQ(folder.log_lines().size(), 2u);
}

// Only the folder's last name is stored, and it resolves because the current folder is its parent.
// Log and cwd expect the full path. The working folder is process-wide, so it is put back
// afterwards for the tests that follow.
TEST_F(PlayerLocationTest, RelativeStoredFolderCountsFromTheCurrentFolder) {
    StandInPlayerFolder folder;
    std::filesystem::path parent = std::filesystem::path(folder.path()).parent_path();
    std::string previous = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(parent.c_str()), 0);
    write_player_directory(std::filesystem::path(folder.path()).filename().string());
    EXPECT_TRUE(createInstance({}).empty());
    EXPECT_EQ(folder.log_lines(2), (Lines{"start " + folder.path(), "414 sent " + folder.path()}));
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

// Trace: long message, answered ok; dialog with an empty field, answered with the wrong folder;
// short message, ok; dialog prefilled with that wrong folder, answered with the right one. Only
// the folder that worked is stored.
TEST_F(PlayerLocationTest, MissingFolderAsksUntilTheRightOneIsEnteredAndStoresIt) {
    StandInPlayerFolder folder;
    TempDir wrong;
    Lines seen = createInstance({"ok", "enter " + QString::fromStdString(wrong.path()), "ok",
                                 "enter " + QString::fromStdString(folder.path())});
    EXPECT_EQ(seen, (Lines{longMessage, "dialog: Registry Path | ", shortMessage,
                           "dialog: Registry Path | " + wrong.path()}));
    EXPECT_EQ(read_player_directory(), folder.path());
    EXPECT_EQ(folder.log_lines(2), (Lines{"start " + folder.path(), "414 sent " + folder.path()}));
}

// After one ok, cancel ends the loop. The stored folder stays as it was, no player window exists,
// and the folder's log stays empty.
TEST_F(PlayerLocationTest, CancelKeepsTheFolderAndStartsNothing) {
    StandInPlayerFolder folder;
    write_player_directory("/nowhere");
    Lines seen = createInstance({"ok", "cancel"});
    EXPECT_EQ(seen, (Lines{longMessage, "dialog: Registry Path | /nowhere"}));
    EXPECT_EQ(read_player_directory(), "/nowhere");
    EXPECT_TRUE(find_player_window().empty());
    EXPECT_EQ(folder.log(), "");
}

// Two refusals in turn: a player that does not answer, and a runtime folder other users can open.
// Each yields exactly one message and no new start.
TEST_F(PlayerLocationTest, StoppedPlayerOrUnusableRuntimeFolderIsReportedAndNothingIsStarted) {
    StandInPlayerFolder folder;
    write_player_directory(folder.path());
    EXPECT_TRUE(createInstance({}).empty());
    std::vector<pid_t> players = folder.running();
    ASSERT_EQ(players.size(), 1u);
    std::string runtime = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/kelvran";
    const std::string prefix = std::string("message: ") + DemonHandOffTitle + " | ";

    // While the player is paused, its window is there but gets no answer. SIGCONT resumes it
    // before the SIGKILL, so the kill is delivered.
    stop_process(players[0]);
    Lines seen = createInstance({"ok"});
    kill(players[0], SIGCONT);
    EXPECT_EQ(seen, (Lines{prefix + "The demon (process " + std::to_string(players[0]) +
                           ") does not answer: it may be stopped or hung.  No other demon is started beside it."}));

    kill(players[0], SIGKILL);
    // Mode 0755 makes the lookup refuse the runtime folder. It is put back to 0700 at once so
    // later tests can reach the player.
    chmod(runtime.c_str(), 0755);
    seen = createInstance({"ok"});
    chmod(runtime.c_str(), 0700);
    EXPECT_EQ(seen, (Lines{prefix + "The demon cannot be reached: " + runtime +
                           " is open to other users (mode 0755); it must be 0700.  No demon is started while this is so."}));
    EXPECT_EQ(folder.log_lines(2).size(), 2u);  // the first start and its 414 alone
}

// In silent mode the player starts but shows no window. The wait lasts at least
// PlayerStartTimeoutMs, with up to 3 s allowed for slack. One message follows, naming the 10
// seconds.
TEST_F(PlayerLocationTest, PlayerWhoseWindowNeverComesIsGivenTenSecondsThenReported) {
    StandInPlayerFolder folder;
    write_player_directory(folder.path());
    setenv("KELVRAN_TEST_PLAYER_MODE", "silent", 1);
    QElapsedTimer timer;
    timer.start();
    Lines seen = createInstance({"ok"});
    EXPECT_GE(timer.elapsed(), PlayerStartTimeoutMs);
    EXPECT_LT(timer.elapsed(), PlayerStartTimeoutMs + 3000);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind(std::string("message: ") + DemonStartTitle + " | ", 0), 0u) << seen[0];
    EXPECT_NE(seen[0].find("10 seconds"), std::string::npos) << seen[0];
    // The 414 is only sent once a window is found, so the log ends after the start line.
    EXPECT_EQ(folder.log_lines(1), Lines{"start " + folder.path()});  // no 414
}

// In exit mode the process ends straight away. Its end is noticed well within 3 s instead of
// waiting out the full timeout, and the message says it ended before its window came.
TEST_F(PlayerLocationTest, PlayerThatEndsAtOnceIsReportedWithoutWaiting) {
    StandInPlayerFolder folder;
    write_player_directory(folder.path());
    setenv("KELVRAN_TEST_PLAYER_MODE", "exit", 1);
    QElapsedTimer timer;
    timer.start();
    Lines seen = createInstance({"ok"});
    EXPECT_LT(timer.elapsed(), 3000);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("ended before its window appeared"), std::string::npos) << seen[0];
}

}  // namespace
