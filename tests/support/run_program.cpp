/*
 * Runs a program in a forked child whose standard input, output and error are files in a TempDir,
 * then waits for it and returns its status with the captured output, read back before the TempDir
 * is removed.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

ProgramRun run_program(const std::vector<std::string>& arguments, const std::string& directory,
                       const std::string& input) {
    TempDir capture;
    std::string inPath = capture.write("stdin", input);
    std::string outPath = capture.file("stdout");
    std::string errPath = capture.file("stderr");
    pid_t child = fork();
    if (child == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Failing to open any capture file or to enter the directory ends the child with 127, as
        // does a failed execv.
        if (in < 0 || out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does no PATH search, and a relative program path resolves from `directory` because
        // chdir came first.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    // A child killed by signal 9 gives status 137.
    int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return {status, read_file(outPath), read_file(errPath)};
}
