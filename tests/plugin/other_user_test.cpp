// Another user can neither deliver a command to the player's window nor open or plant its
// shared block, even where the files themselves would let it in, and a runtime folder it made
// first in the player's place stops kelvran-open with a clear message. Runs only as root with
// setpriv (to become the user "nobody"); skipped elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hand_off_protocol.h"
#include "platform/runtime_folder.h"
#include "platform/shared_block.h"
#include "tests/plugin/support/plugin_test_support.h"
#include "tests/support/run_program.h"

namespace {

constexpr const char* setpriv = "/usr/bin/setpriv";

ProgramRun asUser(int uid, const std::vector<std::string>& command) {
    std::vector<std::string> arguments{setpriv, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                                       "--clear-groups"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return run_program(arguments, "/");
}

std::string asNobody(const std::string& action, const std::string& argument) {
    ProgramRun run = asUser(65534, {built_program("kelvran_other_user_probe"), action, argument});
    return run.out + run.err;
}

// A name in /dev/shm of the kind the block once had, which any user can make first.
std::string sharedMemoryName() {
    uint32_t hash = 2166136261u;
    for (unsigned char c : runtime_folder_path()) hash = (hash ^ c) * 16777619u;
    char name[96];
    std::snprintf(name, sizeof name, "/dev/shm/SHAREMEM.KELVRANFILE.%u.%08x", static_cast<unsigned>(geteuid()), hash);
    return name;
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
    EXPECT_EQ(asNobody("block", player.block().path()), "denied\n");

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

TEST_F(OtherUserTest, NamesPlantedFirstDoNotStopTheHandOff) {
    std::string planted = sharedMemoryName();
    EXPECT_EQ(asNobody("plant", planted), "planted\n");
    // The block's own name cannot be had first, even with the folders opened up for reading.
    std::filesystem::path folder = runtime_folder_path();
    std::string error;
    ASSERT_TRUE(make_private_folder(folder.string(), false, &error)) << error;
    std::vector<std::string> folders = {folder.string(), folder.parent_path().string(),
                                        folder.parent_path().parent_path().string()};
    for (const std::string& path : folders) chmod(path.c_str(), 0755);
    std::string block = shared_block_path(SharedFileNameBlockName);
    EXPECT_EQ(asNobody("plant", block), "denied\n");
    for (const std::string& path : folders) chmod(path.c_str(), 0700);

    RecordingPlayer player;
    TempDir songs;
    std::string song = songs.write("song.mid", "MThd");
    ProgramRun run = run_program({built_program("kelvran-open"), song}, songs.path());
    unlink(planted.c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(player.wait_for(2));
    EXPECT_EQ(player.commands(), (std::vector<std::string>{"412 " + song, "400"}));
}

TEST_F(OtherUserTest, RuntimeFolderMadeFirstByAnotherUserStopsKelvranOpenClearly) {
    // The user 65533 has no runtime folder of its own; nobody made its fallback folder first.
    constexpr int uid = 65533;
    std::string fallback = "/tmp/kelvran-" + std::to_string(uid);
    std::filesystem::remove_all(fallback);
    ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
    ASSERT_EQ(chown(fallback.c_str(), 65534, 65534), 0);
    StandInPlayerFolder player;
    std::filesystem::copy_file(built_program("kelvran-open"), player.path() + "/kelvran-open");
    chmod(player.path().c_str(), 0755);
    TempDir songs;
    std::string song = songs.write("song.mid", "MThd");
    chmod(songs.path().c_str(), 0755);
    chmod(song.c_str(), 0644);

    std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    ProgramRun run = asUser(uid, {player.path() + "/kelvran-open", song});
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::filesystem::remove_all(fallback);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("The demon cannot be reached: " + fallback + " belongs to another user"), std::string::npos)
        << run.err;
    EXPECT_TRUE(player.running().empty());
}

}  // namespace
