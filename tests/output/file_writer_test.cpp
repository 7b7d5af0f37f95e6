#include "output/file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "output/raw_file_mode.h"
#include "tests/support/capture_interface.h"
#include "tests/support/temp_dir.h"

namespace {

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class OutputFile : public testing::Test {
protected:
    void SetUp() override {
        mode.encoding = EncodingSigned | Encoding16Bit;
        mode.ui = &capture;
    }
    void TearDown() override { mode.close(); }

    // One stereo block of `frames` frames of silence.
    void writeSilence(int32_t frames) {
        std::vector<int32_t> block(2 * size_t(frames), 0);
        mode.write(block.data(), frames);
    }

    RawFileMode mode;
    CaptureInterface capture;
    TempDir dir;
};

// Until the output is complete the old file keeps every byte and its permissions, and the new
// bytes go to a file beside it; the close puts them in its place, with the old permissions.
TEST_F(OutputFile, AnExistingFileIsReplacedOnlyWhenTheNewOneIsComplete) {
    std::string old = dir.write("out.raw", "the old file");
    ASSERT_EQ(chmod(old.c_str(), 0600), 0);
    mode.fileName = old;
    ASSERT_EQ(mode.open(), 0);
    writeSilence(100);
    EXPECT_EQ(read_file(old), "the old file");
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);
    mode.close();

    EXPECT_EQ(read_file(old), std::string(400, '\0'));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.raw"});
    struct stat status;
    ASSERT_EQ(stat(old.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A run that wrote nothing (every song failed) or failed to write leaves the folder as it was:
// an existing file untouched, no new file, no temporary.
TEST_F(OutputFile, WhatFailsOrNeverBeginsLeavesTheFolderAsItWas) {
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    struct Case {
        const char* name;
        bool existing;
        bool writeFails;
    };
    for (Case c : {Case{"nothing written, new", false, false},
                   Case{"nothing written, existing", true, false},
                   Case{"failed write, new", false, true},
                   Case{"failed write, existing", true, true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.file("out.raw"));
        if (c.existing) dir.write("out.raw", "kept");
        mode.fileName = dir.file("out.raw");
        ASSERT_EQ(mode.open(), 0);
        if (c.writeFails) {
            rlimit limited = saved;
            limited.rlim_cur = 1000;
            setrlimit(RLIMIT_FSIZE, &limited);
            for (size_t sent = 0; sent <= OutputGatherBytes; sent += 4096 * 4) writeSilence(4096);
            setrlimit(RLIMIT_FSIZE, &saved);
            EXPECT_TRUE(mode.writeFailed);
        }
        mode.close();
        EXPECT_EQ(namesIn(dir.path()),
                  c.existing ? std::vector<std::string>{"out.raw"} : std::vector<std::string>{});
        if (c.existing) {
            EXPECT_EQ(read_file(dir.file("out.raw")), "kept");
        }
    }
}

// The links at the output's name stay links: the file they lead to is replaced (or made, when
// the link leads nowhere yet), beside itself.
TEST_F(OutputFile, ALinkAtTheNameIsFollowedAndStaysALink) {
    std::filesystem::create_directory(dir.file("elsewhere"));
    dir.write("elsewhere/target.raw", "old");
    std::filesystem::create_symlink("elsewhere/target.raw", dir.file("link.raw"));
    std::filesystem::create_symlink("elsewhere/new.raw", dir.file("dangling.raw"));
    for (const char* name : {"link.raw", "dangling.raw"}) {
        SCOPED_TRACE(name);
        mode.fileName = dir.file(name);
        ASSERT_EQ(mode.open(), 0);
        writeSilence(1);
        mode.close();
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(name)));
        EXPECT_EQ(read_file(dir.file(name)), std::string(4, '\0'));
    }
    EXPECT_EQ(namesIn(dir.file("elsewhere")), (std::vector<std::string>{"new.raw", "target.raw"}));
}

// In a shared folder (sticky, writable by all, as /tmp), what another user placed at the
// output's name is neither followed nor replaced; what it leads to keeps its bytes.
TEST_F(OutputFile, WhatAnotherUserPlacedInASharedFolderIsRefused) {
    constexpr uid_t Nobody = 65534;
    std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    std::string victim = dir.write("victim", "precious");
    std::filesystem::create_symlink(victim, shared + "/link.raw");
    std::string planted = dir.write("shared/file.raw", "theirs");
    if (lchown((shared + "/link.raw").c_str(), Nobody, Nobody) != 0 ||
        chown(planted.c_str(), Nobody, Nobody) != 0)
        GTEST_SKIP() << "cannot give files to another user here";

    for (const char* name : {"link.raw", "file.raw"}) {
        SCOPED_TRACE(name);
        capture.messages.clear();
        mode.fileName = shared + "/" + name;
        EXPECT_EQ(mode.open(), -1);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_NE(capture.texts()[0].find("of another user in a shared folder"),
                  std::string::npos)
            << capture.texts()[0];
    }
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_EQ(read_file(planted), "theirs");
    EXPECT_EQ(namesIn(shared), (std::vector<std::string>{"file.raw", "link.raw"}));
}

// A non-blocking pipe takes a little at a time and then refuses with EAGAIN until the reader
// catches up; every byte must still arrive, in order, without a failure being reported.
TEST(FileWriter, ANonBlockingPipeGetsEveryByte) {
    CaptureInterface capture;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);

    std::vector<uint8_t> bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 12));
    std::vector<uint8_t> received;
    std::thread reader([&] {
        uint8_t chunk[4096];
        ssize_t got;
        while ((got = read(ends[0], chunk, sizeof chunk)) > 0) {
            received.insert(received.end(), chunk, chunk + got);
            if (received.size() % (64 * 1024) < sizeof chunk)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    RawFileMode mode;
    mode.fileName = "pipe";
    mode.handle = ends[1];
    mode.ui = &capture;
    EXPECT_EQ(write_output_bytes(mode, bytes.data(), bytes.size()), bytes.size());
    close(ends[1]);
    mode.handle = -1;  // closed above
    reader.join();
    close(ends[0]);

    EXPECT_FALSE(mode.writeFailed);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_TRUE(received == bytes);
}

}  // namespace
