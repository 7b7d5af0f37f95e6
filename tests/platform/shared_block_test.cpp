// The named shared block: a name per user and runtime folder, created cleared with mode 0600,
// shared between processes, and refused when another user owns it or others may read it.
#include "platform/shared_block.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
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
        std::string runtime = folder_.file("runtime");
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        name_ = shared_block_name("\\SHAREMEM\\KELVRANFILE");
    }
    void TearDown() override { shm_unlink(name_.c_str()); }
    TempDir folder_;
    std::string name_;
};

TEST_F(SharedBlockTest, NameComesFromTheBaseTheUserAndTheRuntimeFolder) {
    std::string prefix = "/SHAREMEM.KELVRANFILE." + std::to_string(geteuid()) + ".";
    EXPECT_EQ(name_.rfind(prefix, 0), 0u) << name_;
    EXPECT_EQ(name_.size(), prefix.size() + 8);
    TempDir other;
    setenv("XDG_RUNTIME_DIR", other.path().c_str(), 1);
    EXPECT_NE(shared_block_name("\\SHAREMEM\\KELVRANFILE"), name_);
}

TEST_F(SharedBlockTest, CreatedBlockIsPrivateClearedAndSharedWithAnotherProcess) {
    SharedBlock block;
    std::string error;
    ASSERT_TRUE(block.create(name_, &error)) << error;
    int descriptor = shm_open(name_.c_str(), O_RDONLY, 0);
    struct stat status;
    ASSERT_EQ(fstat(descriptor, &status), 0);
    close(descriptor);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, static_cast<off_t>(SharedBlockSize));
    EXPECT_EQ(std::string(block.data(), 16), std::string(16, '\0'));

    pid_t child = fork();
    if (child == 0) {
        SharedBlock opened;
        std::string childError;
        if (!opened.open(name_, &childError)) _exit(1);
        std::strcpy(opened.data(), "/music/song.mid");
        block.remove_created_name();  // the parent's name: a child leaves it alone
        _exit(0);
    }
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    ASSERT_EQ(WEXITSTATUS(childStatus), 0);
    EXPECT_STREQ(block.data(), "/music/song.mid");
    SharedBlock check;
    EXPECT_TRUE(check.open(name_, &error)) << error;

    // A second creator takes the existing block over, content and all, and leaves its name.
    SharedBlock second;
    ASSERT_TRUE(second.create(name_, &error)) << error;
    EXPECT_STREQ(second.data(), "/music/song.mid");
    second.remove_created_name();
    SharedBlock again;
    EXPECT_TRUE(again.open(name_, &error)) << error;
    block.remove_created_name();
    EXPECT_FALSE(again.open(name_, &error));
}

TEST_F(SharedBlockTest, OpeningRefusesMissingForeignOrOpenBlocks) {
    SharedBlock block;
    std::string error;
    EXPECT_FALSE(block.open(name_, &error));
    EXPECT_NE(error.find(name_), std::string::npos);

    int descriptor = shm_open(name_.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, SharedBlockSize), 0);
    fchmod(descriptor, 0644);
    EXPECT_FALSE(block.open(name_, &error));
    EXPECT_FALSE(block.create(name_, &error));
    fchmod(descriptor, 0600);
    EXPECT_TRUE(block.open(name_, &error)) << error;
    block.close();
    if (geteuid() == 0) {
        ASSERT_EQ(fchown(descriptor, 65534, 65534), 0);
        EXPECT_FALSE(block.open(name_, &error));
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
    }
    close(descriptor);
}

}  // namespace
