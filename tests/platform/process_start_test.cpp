// Starting a program detached, in a given folder, without the caller's open files: its output
// and errors go to a file of its own or nowhere.
#include "platform/process_start.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

// Waits until `path` has content.
std::string waitForFile(const std::string& path) {
    // Polls every 10 ms for up to 3 s and accepts the text only once it ends in a newline, so a
    // half-written line is never taken; returns empty on timeout.
    for (int i = 0; i < 300; ++i) {
        std::string text = read_file(path);
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

TEST(ProcessStartTest, StartsInTheFolderDetachedWithoutTheCallersFiles) {
    TempDir folder;
    std::string report = folder.file("report");
    // Opened without close-on-exec, so only the starter itself can keep it from the program; being
    // 3 or above, it cannot be one of the standard streams.
    int inheritable = open("/dev/null", O_RDONLY);  // no close-on-exec flag
    ASSERT_GE(inheritable, 3);
    // $$ is expanded by the script's shell, so the path names a descriptor in the started
    // program's own table.
    std::string descriptor = "/proc/$$/fd/" + std::to_string(inheritable);
    // The script writes the report file last, after the descriptor check, its output and the
    // stdout target, so waiting for the report means the other files are complete.
    std::string program = folder.write("kelvran",
                                       "#!/bin/sh\n"
                                       "if [ -e " + descriptor + " ]; then echo open; else echo closed; fi > " +
                                           report + ".fd\n"
                                       "echo out; echo err >&2\n"
                                       "output=$(readlink /proc/$$/fd/1)\n"
                                       "echo \"$output\" > " + report + ".out\n"
                                       "echo \"$(pwd) $PPID\" > " + report + "\n");
    chmod(program.c_str(), 0755);
    std::string work = folder.file("work");
    mkdir(work.c_str(), 0755);

    pid_t pid = 0;
    std::string error;
    // The log starts with content; the expected text below shows a new run replaces it rather than
    // appending.
    std::string log = folder.write("program.log", "earlier run\n");
    ASSERT_TRUE(start_detached_program(program, work, log, &pid, &error)) << error;
    std::string text = waitForFile(report);
    close(inheritable);
    EXPECT_EQ(text.substr(0, text.find(' ')), work);
    // The program's parent is not this process, and waitpid below fails with ECHILD, so it is not
    // a direct child.
    EXPECT_NE(std::stoi(text.substr(text.find(' ') + 1)), getpid());
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);  // not this process's child
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(read_file(report + ".fd"), "closed\n");
    EXPECT_EQ(read_file(log), "out\nerr\n");

    // Without a log, and with one that cannot be made, the output goes nowhere.
    for (const std::string& noLog : {std::string(), folder.file("missing/program.log")}) {
        // Removed so waitForFile waits for this run's report, not the previous one.
        unlink(report.c_str());
        ASSERT_TRUE(start_detached_program(program, work, noLog, &pid, &error)) << error;
        waitForFile(report);
        EXPECT_EQ(read_file(report + ".out"), "/dev/null\n") << noLog;
    }
}

TEST(ProcessStartTest, MissingFolderOrProgramIsReported) {
    TempDir folder;
    pid_t pid = 0;
    std::string error;
    EXPECT_FALSE(start_detached_program("/bin/true", folder.file("gone"), "", &pid, &error));
    EXPECT_NE(error.find(folder.file("gone")), std::string::npos) << error;
    EXPECT_FALSE(start_detached_program(folder.file("kelvran"), folder.path(), "", &pid, &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(start_detached_program("kelvran", folder.path(), "", &pid, &error));

    folder.write("plain", "text");
    EXPECT_FALSE(is_executable_file(folder.file("plain")));
    EXPECT_FALSE(is_executable_file(folder.path()));  // a folder is no program
    EXPECT_TRUE(is_executable_file("/bin/sh"));
}

}  // namespace
