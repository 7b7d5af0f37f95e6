// npkelvra-host driving the plug-in library as a browser does, with the player window of this
// test process receiving what the plug-in hands off: files and http:// addresses streamed in
// pieces, the panel's input rules, and the questions asked when no player can be found.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugin/player_location.h"
#include "tests/plugin/support/plugin_test_support.h"
#include "tests/support/run_program.h"

namespace {

using Commands = std::vector<std::string>;

// Answers one HTTP request per connection on a loopback port with `answer`, cut after
// `cutAfter` bytes when that is not negative. With `endlessPauseMs` not negative, the answer
// goes on without end, 64 KiB after every pause, until the client goes.
class LoopbackServer {
public:
    // The zeroed address has port 0, so bind takes a free loopback port, and getsockname reads
    // back the port chosen.
    LoopbackServer(std::string answer, long cutAfter = -1, int endlessPauseMs = -1)
        : answer_(std::move(answer)), cutAfter_(cutAfter) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 4);
        // Serves a single connection. One recv of up to 4096 bytes stands for the whole request,
        // then the answer, or its first cutAfter_ bytes, is sent and the connection closed.
        thread_ = std::thread([this, endlessPauseMs] {
            int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            char request[4096];
            (void)!recv(connection, request, sizeof request, 0);
            size_t count = cutAfter_ < 0 ? answer_.size() : static_cast<size_t>(cutAfter_);
            (void)!send(connection, answer_.data(), count, MSG_NOSIGNAL);
            std::string piece(65536, 'e');
            // In endless mode, sends 64 KiB pieces of 'e' with the given pause between them (0
            // means as fast as the client reads). The loop stops on destruction or when a send
            // fails because the client closed.
            while (endlessPauseMs >= 0 && !stopping_ &&
                   send(connection, piece.data(), piece.size(), MSG_NOSIGNAL) > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(endlessPauseMs));
            close(connection);
        });
    }
    ~LoopbackServer() {
        stopping_ = true;
        // Shutting down the listener makes an accept that is still blocked return, so join does
        // not wait for a client that never came.
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    std::string answer_;
    long cutAfter_;
    int listener_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

std::string httpAnswer(const std::string& body) {
    // For a 5000-byte body the head says "Content-Length: 5000", so the client can tell a complete
    // download from a cut one.
    return "HTTP/1.0 200 OK\r\nContent-Type: audio/midi\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

class HostTest : public ::testing::Test {
protected:
    ProgramRun host(const std::string& script) {
        // Writes the script into the test folder and runs the host there with --chunk 7,
        // collecting its status and output.
        std::string path = folder_.write("script", script);
        return run_program({built_program("npkelvra-host"), "--chunk", "7", "--script", path}, folder_.path());
    }
    std::string downloads() const { return std::string(std::getenv("XDG_CACHE_HOME")) + "/kelvran/downloads"; }
    // The temporary files of downloads in the downloads folder.
    std::vector<std::string> partials() const {
        // The error_code form makes a downloads folder that does not exist yet give an empty list
        // instead of throwing. The rfind at position 0 is a prefix test.
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(downloads(), error))
            if (entry.path().filename().string().rfind(".partial-", 0) == 0) found.push_back(entry.path());
        return found;
    }

    TempDir folder_;
};

TEST_F(HostTest, StreamedFileReachesThePlayerAndTheButtonsFollowTheirRules) {
    RecordingPlayer player;
    std::string song = folder_.write("song.mid", std::string(100, 's'));
    ProgramRun run = host(
        "new\nwindow\nstream " + song + "\n"
        "press stop\nmove out\nrelease\n"             // nothing
        "press stop\nmove out\nmove stop\nrelease\n"  // 401
        "space-down pause\nspace-up pause\n"          // 402
        "disable play\nclick play\n"                  // nothing
        "destroy\nquit\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("wrote 100, reason 0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("destroy: 0 saved 24 iUyiwiLtzdmirzCzllHgqeu"), std::string::npos) << run.out;
    // Waits for the five expected commands, then run_events gives late ones time to arrive, so any
    // extra command would show in the comparison.
    player.wait_for(5);
    run_events(200);
    EXPECT_EQ(player.commands(), (Commands{"412 " + downloads() + "/song.mid", "400", "401", "402", "413"}));
    EXPECT_EQ(read_file(downloads() + "/song.mid"), std::string(100, 's'));
}

TEST_F(HostTest, HttpDownloadsAreStoredUnderTheirLastSegmentAndCutOnesAreDropped) {
    RecordingPlayer player;
    std::string body(5000, 'm');
    {
        // Each server sits in its own block, so its destructor has joined its thread before the
        // next one starts.
        LoopbackServer server(httpAnswer(body));
        ProgramRun run = host("new\nwindow\nstream " + server.url("/music/page.mid") + "\nquit\n");
        EXPECT_NE(run.out.find("wrote 5000, reason 0"), std::string::npos) << run.out << run.err;
    }
    // The instance ended with the host: 413.
    ASSERT_TRUE(player.wait_for(3));
    EXPECT_EQ(player.commands(), (Commands{"412 " + downloads() + "/page.mid", "400", "413"}));
    EXPECT_EQ(read_file(downloads() + "/page.mid"), body);
    {
        // Cut after 3000 bytes of head plus body, the client receives fewer body bytes than the
        // 5000 announced, so the file must not be kept.
        LoopbackServer server(httpAnswer(body), 3000);
        ProgramRun run = host("new\nwindow\nstream " + server.url("/music/cut.mid") + "\nquit\n");
        EXPECT_NE(run.out.find("reason 1"), std::string::npos) << run.out << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(downloads() + "/cut.mid"));
    {
        LoopbackServer server("HTTP/1.0 404 Not Found\r\n\r\n");
        ProgramRun run = host("new\nwindow\nstream " + server.url("/music/gone.mid") + "\nquit\n");
        EXPECT_NE(run.out.find("404"), std::string::npos) << run.out << run.err;
    }
    run_events(300);
    Commands commands = player.commands();
    // Each of the two failed hosts still sends 413 when its instance ends, but neither sends 412
    // or 400, since nothing was stored.
    EXPECT_EQ(commands, (Commands{"412 " + downloads() + "/page.mid", "400", "413", "413", "413"}));
}

TEST_F(HostTest, NoPlayerAndAWrongFolderShowTheMessagesAndTheDialog) {
    TempDir wrong;
    // The answers are used in order: OK to the first message, the wrong folder typed into the
    // dialog, OK to the second message, and Cancel on the second dialog, which shows the folder
    // entered before.
    ProgramRun run = host("answer ok\nanswer enter " + wrong.path() + "\nanswer ok\nanswer cancel\nnew\nquit\n");
    std::string expected = std::string("message: ") + DemonNotFoundTitle + " | " + DemonNotFoundFirstText +
                           "\ndialog: Registry Path | \nmessage: " + DemonNotFoundTitle + " | " +
                           DemonNotFoundAgainText + "\ndialog: Registry Path | " + wrong.path() + "\nnew: 0\n";
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
}

// A page may send without end, with or without announcing a length: the plug-in stores at
// most 16 MiB and says why it stored nothing.
TEST_F(HostTest, DownloadsBeyondTheBoundAreNotStoredAndTheMessageSaysSo) {
    RecordingPlayer player;
    struct Case {
        const char* what;
        std::string head;
        const char* result;
    } cases[] = {
        {"no length", "HTTP/1.0 200 OK\r\nContent-Type: audio/midi\r\n\r\n", "reason 1"},
        {"announced length", "HTTP/1.0 200 OK\r\nContent-Length: 16777217\r\n\r\n", "new 2"},
    };
    for (const Case& c : cases) {
        LoopbackServer server(c.head, -1, 0);
        std::string url = server.url("/music/endless.mid");
        ProgramRun run = host("new\nwindow\nstream " + url + " chunk=65536\nquit\n");
        EXPECT_NE(run.out.find("message: KELVRAN Plugin Download Error | The download of " + url +
                               " is larger than 16 MiB: it was not stored.\n"),
                  std::string::npos)
            << c.what << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(c.result), std::string::npos) << c.what << "\n" << run.out;
        EXPECT_FALSE(std::filesystem::exists(downloads() + "/endless.mid")) << c.what;
        // The temporary file is removed along with the refused download.
        EXPECT_TRUE(partials().empty()) << c.what;
    }
    run_events(300);
    EXPECT_EQ(player.commands(), (Commands{"413", "413"}));
}

// A host killed in the middle of a download leaves its temporary file; the next start of the
// plug-in removes it, but never the file of a download that another host is receiving.
TEST_F(HostTest, PartialFilesOfAKilledHostAreRemovedAtTheNextStartAndRunningOnesStay) {
    RecordingPlayer player;
    LoopbackServer slow("HTTP/1.0 200 OK\r\n\r\n", -1, 20);
    LoopbackServer alsoSlow("HTTP/1.0 200 OK\r\n\r\n", -1, 20);
    auto startHost = [&](const std::string& url, const char* name) {
        return start_quiet_host(folder_.write(name, "new\nwindow\nstream " + url + "\nquit\n"));
    };
    pid_t running = startHost(slow.url("/a.mid"), "running");
    // The running host's temporary file is the only one, so its name is known before the second
    // host adds another.
    ASSERT_TRUE(wait_until([&] { return partials().size() == 1; }, 10000));
    std::string received = partials()[0];
    pid_t killed = startHost(alsoSlow.url("/b.mid"), "killed");
    ASSERT_TRUE(wait_until([&] { return partials().size() == 2; }, 10000));
    // SIGKILL gives the host no chance to remove its temporary file.
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);

    ProgramRun next = host("new\nquit\n");
    EXPECT_EQ(next.status, 0) << next.err;
    // The fresh host removed only the killed host's file and kept the one still receiving data.
    EXPECT_EQ(partials(), std::vector<std::string>{received});
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
}

}  // namespace
