// The shared block: a file of the user's private runtime folder, created cleared with mode
// 0600, shared between processes, kept when its creator ends however it ends, and refused
// when another user owns it, others may read it, or the folder is open to others. (How the
// player survives a block removed or cut short is in its own tests.)
#include "platform/shared_block.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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
    std::string text = "x";
    ASSERT_TRUE(block.read_text(&text));
    EXPECT_EQ(text, "");

    EXPECT_EQ(inChild([&] {
                  SharedBlock opened;
                  std::string childError;
                  return opened.open(path_, &childError) && opened.write_text("/music/song.mid") ? 0 : 1;
              }),
              0);
    ASSERT_TRUE(block.read_text(&text));
    EXPECT_EQ(text, "/music/song.mid");
    // A text the block cannot hold whole is not written at all.
    EXPECT_FALSE(block.write_text(std::string(SharedBlockSize, 'x')));
    EXPECT_FALSE(block.write_text(std::string("a\0b", 3)));
    ASSERT_TRUE(block.read_text(&text));
    EXPECT_EQ(text, "/music/song.mid");
}

TEST_F(SharedBlockTest, BlockOutlivesItsCreatorsWhicheverWayTheyEnd) {
    // A player killed outright leaves nothing that stops the next one.
    EXPECT_EQ(inChild([&] {
                  SharedBlock created;
                  std::string childError;
                  if (!created.create(path_, &childError) || !created.write_text("/music/first.mid")) return 1;
                  raise(SIGKILL);
                  return 0;
              }),
              128 + SIGKILL);
    // The next creator takes the block over, text and all, and so does a third while the
    // second runs; the second keeps it when the third ends.
    SharedBlock second;
    std::string error;
    ASSERT_TRUE(second.create(path_, &error)) << error;
    std::string text;
    ASSERT_TRUE(second.read_text(&text));
    EXPECT_EQ(text, "/music/first.mid");
    EXPECT_EQ(inChild([&] {
                  SharedBlock third;
                  std::string childError, childText;
                  return third.create(path_, &childError) && third.read_text(&childText) &&
                                 childText == "/music/first.mid"
                             ? 0
                             : 1;
              }),
              0);
    SharedBlock sender;
    ASSERT_TRUE(sender.open(path_, &error)) << error;
    ASSERT_TRUE(sender.write_text("/music/second.mid"));
    ASSERT_TRUE(second.read_text(&text));
    EXPECT_EQ(text, "/music/second.mid");
}

TEST_F(SharedBlockTest, OpeningMakesAMissingBlockAndRefusesForeignOrOpenBlocksAndOpenFolders) {
    // A writer that finds the block gone makes it again for its owner to find.
    SharedBlock block;
    std::string error;
    ASSERT_TRUE(block.open(path_, &error)) << error;
    struct stat status;
    ASSERT_EQ(lstat(path_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, static_cast<off_t>(SharedBlockSize));
    block.close();
    chmod(path_.c_str(), 0644);
    EXPECT_FALSE(block.open(path_, &error));
    EXPECT_FALSE(block.create(path_, &error));
    EXPECT_NE(error.find("open to others"), std::string::npos) << error;
    chmod(path_.c_str(), 0600);
    EXPECT_TRUE(block.open(path_, &error)) << error;
    block.close();

    // A link or a FIFO in the block's place is not followed or waited for.
    std::string target = folder_.write("target", std::string(SharedBlockSize, '\0'));
    chmod(target.c_str(), 0600);
    unlink(path_.c_str());
    ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
    EXPECT_FALSE(block.create(path_, &error));
    EXPECT_FALSE(block.open(path_, &error));
    unlink(path_.c_str());
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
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
