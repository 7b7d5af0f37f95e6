// The shared block: a file of the user's private runtime folder, created cleared with mode
// 0600, shared between processes, kept when its creator ends however it ends, and refused
// when another user owns it, others may read it, or the folder is open to others.
#include "platform/shared_block.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

class SharedBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = folder_.file("runtime");
        mkdir(runtime_.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        path_ = shared_block_path("\\SHAREMEM\\KELVRANFILE");
    }
    TempDir folder_;
    std::string runtime_;
    std::string path_;
};

// Runs `body` in a child process and returns its exit status, or 128 + the signal that ended it.
template <typename Body>
int inChild(Body body) {
    pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST_F(SharedBlockTest, BlockIsAPrivateFileOfTheRuntimeFolderSharedWithAnotherProcess) {
    EXPECT_EQ(path_, runtime_ + "/kelvran/SHAREMEM.KELVRANFILE");
    SharedBlock block;
    std::string error;
    ASSERT_TRUE(block.create(path_, &error)) << error;
    struct stat status;
    ASSERT_EQ(lstat(path_.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, static_cast<off_t>(SharedBlockSize));
    ASSERT_EQ(stat((runtime_ + "/kelvran").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(std::string(block.data(), 16), std::string(16, '\0'));

    EXPECT_EQ(inChild([&] {
                  SharedBlock opened;
                  std::string childError;
                  if (!opened.open(path_, &childError)) return 1;
                  std::strcpy(opened.data(), "/music/song.mid");
                  return 0;
              }),
              0);
    EXPECT_STREQ(block.data(), "/music/song.mid");
}

TEST_F(SharedBlockTest, BlockOutlivesItsCreatorsWhicheverWayTheyEnd) {
    // A player killed outright leaves nothing that stops the next one.
    EXPECT_EQ(inChild([&] {
                  SharedBlock created;
                  std::string childError;
                  if (!created.create(path_, &childError)) return 1;
                  std::strcpy(created.data(), "/music/first.mid");
                  raise(SIGKILL);
                  return 0;
              }),
              128 + SIGKILL);
    // The next creator takes the block over, text and all, and so does a third while the
    // second runs; the second keeps it when the third ends.
    SharedBlock second;
    std::string error;
    ASSERT_TRUE(second.create(path_, &error)) << error;
    EXPECT_STREQ(second.data(), "/music/first.mid");
    EXPECT_EQ(inChild([&] {
                  SharedBlock third;
                  std::string childError;
                  return third.create(path_, &childError) && std::strcmp(third.data(), "/music/first.mid") == 0 ? 0 : 1;
              }),
              0);
    SharedBlock sender;
    ASSERT_TRUE(sender.open(path_, &error)) << error;
    std::strcpy(sender.data(), "/music/second.mid");
    EXPECT_STREQ(second.data(), "/music/second.mid");
}

TEST_F(SharedBlockTest, OpeningRefusesMissingForeignOrOpenBlocksAndOpenFolders) {
    SharedBlock block;
    std::string error;
    EXPECT_FALSE(block.open(path_, &error));
    EXPECT_NE(error.find(path_), std::string::npos) << error;

    ASSERT_TRUE(block.create(path_, &error)) << error;
    block.close();
    chmod(path_.c_str(), 0644);
    EXPECT_FALSE(block.open(path_, &error));
    EXPECT_FALSE(block.create(path_, &error));
    EXPECT_NE(error.find("open to others"), std::string::npos) << error;
    chmod(path_.c_str(), 0600);
    EXPECT_TRUE(block.open(path_, &error)) << error;
    block.close();

    // A link in the block's place is not followed.
    std::string target = folder_.write("target", std::string(SharedBlockSize, '\0'));
    chmod(target.c_str(), 0600);
    unlink(path_.c_str());
    ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
    EXPECT_FALSE(block.create(path_, &error));
    EXPECT_FALSE(block.open(path_, &error));
    unlink(path_.c_str());

    // A runtime folder that others may enter is not used at all.
    chmod((runtime_ + "/kelvran").c_str(), 0755);
    EXPECT_FALSE(block.create(path_, &error));
    EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
    chmod((runtime_ + "/kelvran").c_str(), 0700);

    if (geteuid() == 0) {
        ASSERT_TRUE(block.create(path_, &error)) << error;
        block.close();
        ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(block.open(path_, &error));
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
    }
}

}  // namespace
