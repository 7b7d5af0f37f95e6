// The runtime folder's locks: one holder at a time across processes, a bounded wait that says
// why it failed, and a holder that is killed lets go at once.
#include "platform/runtime_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

class RuntimeLockTest : public ::testing::Test {
protected:
    // Each test gets its own runtime folder through XDG_RUNTIME_DIR, with mode 0700 so the folder
    // checks pass.
    void SetUp() override {
        std::string runtime = folder_.file("runtime");
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // Whether a child process gets the lock within `timeoutMs`.
    static bool childGets(int timeoutMs) {
        // The child exits 0 only if it got the lock; as a separate process, it sees a lock held by
        // the parent as another holder.
        pid_t child = fork();
        if (child == 0) {
            RuntimeLock lock;
            std::string error;
            _exit(lock.acquire("test.lock", timeoutMs, &error) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    TempDir folder_;
};

TEST_F(RuntimeLockTest, OneHolderAtATimeAndTheWaitIsBounded) {
    RuntimeLock lock;
    std::string error;
    ASSERT_TRUE(lock.acquire("test.lock", 0, &error)) << error;
    // With a 200 ms limit the child gives up and reports failure instead of blocking.
    EXPECT_FALSE(childGets(200));
    // A second lock of the same process waits like another process's.
    RuntimeLock again;
    EXPECT_FALSE(again.acquire("test.lock", 50, &error));
    // The error names both the cause and the lock's file name.
    EXPECT_NE(error.find("another program has held"), std::string::npos) << error;
    EXPECT_NE(error.find("test.lock"), std::string::npos) << error;
    lock.release();
    EXPECT_TRUE(childGets(200));
    // After release, an instance in this process takes the lock with a zero timeout.
    EXPECT_TRUE(again.acquire("test.lock", 0, &error)) << error;
}

TEST_F(RuntimeLockTest, KilledHolderLetsGo) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        RuntimeLock lock;
        std::string error;
        char done = lock.acquire("test.lock", 0, &error) ? 1 : 0;
        (void)!write(ready[1], &done, 1);
        pause();
        _exit(0);
    }
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    ASSERT_EQ(done, 1);
    RuntimeLock lock;
    std::string error;
    EXPECT_FALSE(lock.acquire("test.lock", 0, &error));
    // SIGKILL runs no cleanup in the holder; once it is reaped, the lock must be free at once.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(lock.acquire("test.lock", 0, &error)) << error;
    close(ready[0]);
    close(ready[1]);
}

TEST_F(RuntimeLockTest, UnsafeRuntimeFolderIsRefused) {
    std::string folder = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/kelvran";
    // chmod sets 0777 after mkdir because the umask may clear bits mkdir asked for.
    mkdir(folder.c_str(), 0777);
    chmod(folder.c_str(), 0777);
    RuntimeLock lock;
    std::string error;
    EXPECT_FALSE(lock.acquire("test.lock", 0, &error));
    EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
    EXPECT_FALSE(lock.held());
}

}  // namespace
