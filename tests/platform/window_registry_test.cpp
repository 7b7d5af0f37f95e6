// The window registry and command delivery between processes of one user: titles compared
// whole, sent commands that wait for their handling, posted ones that do not, entries of ended
// processes forgotten, and the runtime folder's checks.
#include "platform/window_registry.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime_folder.h"
#include "tests/support/temp_dir.h"

namespace {

// The title registered and searched for; the first test's other windows differ from it by a
// suffix, a missing last letter, letter case, or length.
constexpr const char* playerTitle = "Untitled - KELVRAN powered by veltrona";

// One delivered command as the window saw it; `sent` records whether it came with a reply object,
// which sent commands have and posted ones lack.
struct ReceivedCommand {
    uint32_t message, first, second;
    bool sent;
};

// A registered window that records the commands it gets; sent ones are answered at once
// unless `holdReplies` keeps them.
class RecordingWindow {
public:
    // The handler takes the lock because the test thread reads the list through commands() while
    // commands arrive.
    explicit RecordingWindow(const std::string& title, bool holdReplies = false) {
        std::string error;
        started_ = registration_.start(
            title,
            [this, holdReplies](uint32_t message, uint32_t first, uint32_t second,
                                std::shared_ptr<CommandReply> reply) {
                std::lock_guard<std::mutex> guard(lock_);
                commands_.push_back({message, first, second, reply != nullptr});
                // A held reply keeps its sender waiting until release; any other reply is answered
                // at once.
                if (reply && holdReplies) held_.push_back(reply);
                else if (reply) reply->handled();
            },
            &error);
        EXPECT_TRUE(started_) << error;
    }
    std::vector<ReceivedCommand> commands() {
        std::lock_guard<std::mutex> guard(lock_);
        return commands_;
    }
    // Answers (or, with `handled` false, drops) the held replies.
    void release(bool handled) {
        std::lock_guard<std::mutex> guard(lock_);
        // A reply cleared without handled() is what the sender reports as Dropped.
        for (auto& reply : held_)
            if (handled) reply->handled();
        held_.clear();
    }
    // Polls every 10 ms for up to 2 s until at least `count` commands have arrived.
    bool waitForCommands(size_t count) {
        for (int i = 0; i < 200; ++i) {
            if (commands().size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    WindowRegistration& registration() { return registration_; }

private:
    bool started_ = false;
    std::mutex lock_;
    std::vector<ReceivedCommand> commands_;
    std::vector<std::shared_ptr<CommandReply>> held_;
    // Declared last, so it is destroyed before the mutex and lists its handler uses.
    WindowRegistration registration_;
};

class WindowRegistryTest : public ::testing::Test {
protected:
    // Each test gets its own private runtime folder through XDG_RUNTIME_DIR.
    void SetUp() override {
        runtime_ = folder_.file("runtime");
        mkdir(runtime_.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    TempDir folder_;
    std::string runtime_;
};

// Only a whole, case-sensitive title match counts: none of the four near misses is found, and a
// 4000-character title does not stop the search.
TEST_F(WindowRegistryTest, FindsOnlyTheWindowWhoseWholeTitleMatches) {
    RecordingWindow longer(std::string(playerTitle) + " - song.mid");
    RecordingWindow shorter("Untitled - KELVRAN powered by veltron");
    RecordingWindow otherCase("untitled - kelvran powered by veltrona");
    RecordingWindow huge(std::string(4000, 'x'));
    EXPECT_TRUE(find_window_by_title(playerTitle).empty());

    RecordingWindow player(playerTitle);
    WindowAddress found = find_window_by_title(playerTitle);
    // The address gives the registration's own socket, under the runtime folder's subfolder, and
    // this process's pid.
    EXPECT_EQ(found.socketPath, player.registration().path());
    EXPECT_EQ(found.pid, getpid());
    EXPECT_EQ(found.socketPath.rfind(runtime_ + "/kelvran/", 0), 0u);
}

TEST_F(WindowRegistryTest, SentCommandReturnsOnlyOnceHandledAndPostedOnesDoNotWait) {
    RecordingWindow player(playerTitle, true);
    WindowAddress window = find_window_by_title(playerTitle);
    ASSERT_FALSE(window.empty());

    // Sent from another thread because send_window_command blocks until the reply is handled.
    std::future<CommandAnswer> sent =
        std::async(std::launch::async, [&] { return send_window_command(window, 412); });
    ASSERT_TRUE(player.waitForCommands(1));
    // The reply is held, so the send is still blocked 200 ms after the window received it.
    EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // A posted command goes through while the sent one still waits.
    EXPECT_TRUE(post_window_command(window, 0x0000'0190));
    ASSERT_TRUE(player.waitForCommands(2));
    player.release(true);
    EXPECT_EQ(sent.get(), CommandAnswer::Handled);

    std::vector<ReceivedCommand> commands = player.commands();
    // A sent command arrives as WindowCommandMessage with its number in the first argument and 0
    // in the second.
    EXPECT_EQ(commands[0].message, WindowCommandMessage);
    EXPECT_EQ(commands[0].first, 412u);
    EXPECT_EQ(commands[0].second, 0u);
    EXPECT_TRUE(commands[0].sent);
    EXPECT_EQ(command_id(commands[1].first), 400u);
    EXPECT_FALSE(commands[1].sent);
}

TEST_F(WindowRegistryTest, SentCommandThatTheWindowDropsOrLeavesUnansweredOrAGoneWindowFails) {
    RecordingWindow player(playerTitle, true);
    WindowAddress window = find_window_by_title(playerTitle);
    std::future<CommandAnswer> sent =
        std::async(std::launch::async, [&] { return send_window_command(window, 414); });
    ASSERT_TRUE(player.waitForCommands(1));
    player.release(false);
    // Releasing the held reply without handled() turns the send into Dropped.
    EXPECT_EQ(sent.get(), CommandAnswer::Dropped);
    // Kept without an answer: the sender gives up after its time.
    EXPECT_EQ(send_window_command(window, 412, 0, 200), CommandAnswer::NoAnswer);
    // Drops the reply still held from that send.
    player.release(false);

    player.registration().stop();
    // Once the registration stops, sending reports NoWindow and posting fails; an empty address
    // also gives NoWindow.
    EXPECT_EQ(send_window_command(window, 414), CommandAnswer::NoWindow);
    EXPECT_FALSE(post_window_command(window, 400));
    EXPECT_EQ(send_window_command(WindowAddress{}, 414), CommandAnswer::NoWindow);
    EXPECT_TRUE(find_window_by_title(playerTitle).empty());
}

TEST_F(WindowRegistryTest, WindowThatDoesNotTellItsTitleIsNotedAsSilent) {
    // A window whose process runs but takes no connection, as a stopped player's.
    std::string folder;
    std::string error;
    ASSERT_TRUE(runtime_folder(&folder, &error)) << error;
    // Named with this process's pid and listening, but nothing ever accepts, so the search's
    // request for a title gets no answer.
    std::string stopped = folder + "/window-" + std::to_string(getpid()) + "-900";
    int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, stopped.c_str());
    ASSERT_EQ(bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(descriptor, 4), 0);

    WindowSearch search = search_windows(playerTitle);
    EXPECT_TRUE(search.window.empty());
    // The search notes the pid behind the silent entry and reports no folder error.
    EXPECT_EQ(search.silentProcess, getpid());
    EXPECT_EQ(search.folderError, "");
    // A window that answers with the title is found all the same.
    RecordingWindow player(playerTitle);
    search = search_windows(playerTitle);
    // The silent entry does not hide a window that answers.
    EXPECT_EQ(search.window.socketPath, player.registration().path());
    close(descriptor);
    unlink(stopped.c_str());
}

TEST_F(WindowRegistryTest, EntriesOfEndedProcessesAreForgotten) {
    // A process that bound an entry and ended without removing it.
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    std::string folder;
    std::string error;
    ASSERT_TRUE(runtime_folder(&folder, &error)) << error;
    // Bound then closed, the socket file stays behind under the dead pid's name.
    std::string stale = folder + "/window-" + std::to_string(child) + "-0";
    int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, stale.c_str());
    ASSERT_EQ(bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(descriptor);
    // And one whose process still runs (this one) but no longer listens: kept.
    std::string quiet = folder + "/window-" + std::to_string(getpid()) + "-999";
    descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    std::strcpy(address.sun_path, quiet.c_str());
    ASSERT_EQ(bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(descriptor);

    RecordingWindow player(playerTitle);
    // A title no window has forces a look at every entry, which removes the dead pid's one.
    EXPECT_TRUE(find_window_by_title("a title no window has").empty());  // looks at every entry
    EXPECT_NE(access(stale.c_str(), F_OK), 0);
    EXPECT_FALSE(find_window_by_title(playerTitle).empty());
    EXPECT_EQ(access(quiet.c_str(), F_OK), 0);
}

TEST_F(WindowRegistryTest, StoppingRemovesTheEntry) {
    RecordingWindow player(playerTitle);
    std::string path = player.registration().path();
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    player.registration().stop();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(WindowRegistryTest, RuntimeFolderFallsBackToAFolderUnderTmpOnlyWhenUnsetOrRelative) {
    // The fallback is a folder under /tmp named with the effective uid.
    std::string own = "/tmp/kelvran-" + std::to_string(geteuid());
    // Three times the socket path limit: an absolute value too long for a socket address is still
    // used as given, not replaced by the fallback.
    std::string deep = "/" + std::string(3 * MaxSocketPathLength, 'r');
    struct Case {
        const char* what;
        std::string value;  // "" = unset
        std::string expected;
    } cases[] = {
        {"set", runtime_, runtime_ + "/kelvran"},
        {"unset", "", own},
        {"relative", "relative/folder", own},
        {"longer than a socket path", deep, deep + "/kelvran"},
    };
    for (const Case& c : cases) {
        if (c.value.empty()) unsetenv("XDG_RUNTIME_DIR");
        else setenv("XDG_RUNTIME_DIR", c.value.c_str(), 1);
        EXPECT_EQ(runtime_folder_path(), c.expected) << c.what;
    }
}

// A socket path longer than an address holds is reached through its folder: the window's
// entry stays in the user's own deep runtime folder, where it is found and takes commands.
TEST_F(WindowRegistryTest, WindowInARuntimeFolderLongerThanASocketPathIsFoundAndTakesCommands) {
    // Adds 40-character levels, each mode 0700, until the path reaches twice the socket path
    // limit, so the socket's full path cannot fit in a socket address.
    std::string deep = runtime_;
    while (deep.size() < 2 * MaxSocketPathLength) {
        deep += "/" + std::string(40, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    RecordingWindow player(playerTitle);
    EXPECT_EQ(player.registration().path().rfind(deep + "/kelvran/window-", 0), 0u);
    struct stat status;
    // The entry is a real socket file with mode 0600 despite the long path.
    ASSERT_EQ(lstat(player.registration().path().c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    WindowAddress window = find_window_by_title(playerTitle);
    ASSERT_EQ(window.socketPath, player.registration().path());
    // Both a sent and a posted command reach the window through the long path.
    EXPECT_EQ(send_window_command(window, 412), CommandAnswer::Handled);
    EXPECT_TRUE(post_window_command(window, 400));
    ASSERT_TRUE(player.waitForCommands(2));
    player.registration().stop();
    // Stopping removes the socket file even here.
    EXPECT_NE(access(window.socketPath.c_str(), F_OK), 0);
}

TEST_F(WindowRegistryTest, FolderOpenToOthersOrALinkIsRefused) {
    std::string error;
    std::string open = folder_.file("open");
    mkdir(open.c_str(), 0755);
    chmod(open.c_str(), 0755);
    // An existing folder that others may enter is refused, and the error names its mode in octal.
    EXPECT_FALSE(make_private_folder(open, false, &error));
    EXPECT_NE(error.find("0755"), std::string::npos) << error;

    std::string target = folder_.file("target");
    mkdir(target.c_str(), 0700);
    std::string link = folder_.file("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // A symbolic link is refused even though it points to a private folder.
    EXPECT_FALSE(make_private_folder(link, false, &error));

    std::string made = folder_.file("a/b/c");
    // With true, the missing folders a/b/c are made and the last ends up with mode 0700.
    EXPECT_TRUE(make_private_folder(made, true, &error)) << error;
    struct stat status;
    ASSERT_EQ(stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Giving a folder to uid and gid 65534 needs root, so the foreign-owner check runs only there.
    if (geteuid() == 0) {
        std::string foreign = folder_.file("foreign");
        mkdir(foreign.c_str(), 0700);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(make_private_folder(foreign, false, &error));
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
    }
}

TEST_F(WindowRegistryTest, RegistrationFailsInAnUnsafeRuntimeFolder) {
    std::string folder = runtime_ + "/kelvran";
    mkdir(folder.c_str(), 0777);
    chmod(folder.c_str(), 0777);
    WindowRegistration registration;
    std::string error;
    // Registration fails in a subfolder with mode 0777, and the error says why.
    EXPECT_FALSE(registration.start(playerTitle, [](uint32_t, uint32_t, uint32_t, std::shared_ptr<CommandReply>) {},
                                    &error));
    EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
    // The search reports the same reason in folderError and finds no window.
    WindowSearch search = search_windows(playerTitle);
    EXPECT_TRUE(search.window.empty());
    EXPECT_NE(search.folderError.find("open to other users"), std::string::npos) << search.folderError;
}

}  // namespace
