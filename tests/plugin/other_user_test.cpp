// Another user's process can neither deliver a command to the player's window nor open its
// shared block, even where the files themselves would let it in. Runs only as root with
// setpriv (to become the user "nobody"); skipped elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/hand_off_protocol.h"
#include "platform/runtime_folder.h"
#include "tests/plugin/support/plugin_test_support.h"
#include "tests/support/run_program.h"

namespace {

constexpr const char* setpriv = "/usr/bin/setpriv";

std::string asNobody(const std::string& action, const std::string& argument) {
    ProgramRun run = run_program({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                                  built_program("kelvran_other_user_probe"), action, argument},
                                 "/");
    return run.out + run.err;
}

class OtherUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to run a probe as another user";
        if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
        // The probe must be reachable by the other user.
        if (asNobody("block", "/probe-check").find("denied") == std::string::npos)
            GTEST_SKIP() << "the probe cannot run as nobody here";
    }
};

TEST_F(OtherUserTest, CannotSendCommandsOrReadTheBlock) {
    RecordingPlayer player;
    std::string socket = player.registration().path();
    EXPECT_EQ(asNobody("connect", socket), "refused\n");
    EXPECT_EQ(asNobody("block", player.block().name()), "denied\n");

    // Even with the folders and the socket opened up, the window refuses the other user.
    std::filesystem::path folder = runtime_folder_path();
    std::vector<std::string> folders = {folder.string(), folder.parent_path().string(),
                                        folder.parent_path().parent_path().string()};
    for (const std::string& path : folders) chmod(path.c_str(), 0755);
    chmod(socket.c_str(), 0777);
    EXPECT_EQ(asNobody("connect", socket), "no answer\n");
    for (const std::string& path : folders) chmod(path.c_str(), 0700);
    run_events(100);
    EXPECT_TRUE(player.commands().empty());
}

}  // namespace
