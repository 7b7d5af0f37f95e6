#include "platform/process_start.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace {

// What the started side reports through the pipe: the grandchild's id, then, only when it
// could not run the program, the step and the error number. The grandchild writes both, so
// they arrive in that order.
struct StartReport {
    int32_t step;  // 1 = changing folder, 2 = executing
    int32_t error;
};

void writeAll(int descriptor, const void* bytes, size_t length) {
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t written = write(descriptor, next, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        next += written;
        length -= static_cast<size_t>(written);
    }
}

size_t readAll(int descriptor, void* bytes, size_t length) {
    char* next = static_cast<char*>(bytes);
    size_t got = 0;
    while (got < length) {
        ssize_t count = read(descriptor, next + got, length - got);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        got += static_cast<size_t>(count);
    }
    return got;
}

// Runs in the grandchild: only calls that are safe after fork in a threaded process.
[[noreturn]] void runProgram(int report, int output, const char* program, const char* directory,
                             char* const* arguments) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &standard, nullptr);
    int32_t self = static_cast<int32_t>(getpid());
    writeAll(report, &self, sizeof self);
    StartReport failure{1, 0};
    // Nothing of the caller's input or output is the program's: a caller whose output is a
    // pipe ends without waiting for it, and a reader that goes away cannot end it.
    int nothing = open("/dev/null", O_RDONLY);
    if (nothing > 0) {
        dup2(nothing, 0);
        close(nothing);
    }
    dup2(output, 1);
    dup2(output, 2);
    if (chdir(directory) == 0) {
        // Every other open file of the caller stays behind; the report pipe closes on success.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        execve(program, arguments, environ);
        failure.step = 2;
    }
    failure.error = errno;
    writeAll(report, &failure, sizeof failure);
    _exit(127);
}

// The program's output file, emptied, or /dev/null when there is none or it cannot be had;
// never one of the standard descriptors, which the program's own take the place of.
int openOutput(const std::string& path) {
    int descriptor = -1;
    if (!path.empty())
        descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) descriptor = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (descriptor >= 0 && descriptor <= 2) {
        int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        close(descriptor);
        descriptor = moved;
    }
    return descriptor;
}

}  // namespace

bool is_executable_file(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

bool process_exists(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

bool start_detached_program(const std::string& program, const std::string& directory,
                            const std::string& outputPath, pid_t* pid, std::string* error) {
    if (program.empty() || program[0] != '/') {
        *error = "\"" + program + "\" is not an absolute path";
        return false;
    }
    int output = openOutput(outputPath);
    if (output < 0) {
        *error = std::string("cannot open /dev/null: ") + std::strerror(errno);
        return false;
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(output);
        return false;
    }
    std::string name = program;
    char* arguments[] = {name.data(), nullptr};

    pid_t child = fork();
    if (child < 0) {
        *error = std::string("cannot start a process: ") + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        close(output);
        return false;
    }
    if (child == 0) {
        // The intermediate child leaves a new session behind it and ends at once, so that the
        // program belongs to no one who must wait for it.
        close(report[0]);
        setsid();
        pid_t grandchild = fork();
        if (grandchild == 0)
            runProgram(report[1], output, program.c_str(), directory.c_str(), arguments);
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(report[1]);
    close(output);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int32_t started = -1;
    StartReport failure{};
    size_t got = readAll(report[0], &started, sizeof started);
    size_t failed = got == sizeof started ? readAll(report[0], &failure, sizeof failure) : 0;
    close(report[0]);
    if (got != sizeof started || started <= 0) {
        *error = "cannot start a process";
        return false;
    }
    if (failed == sizeof failure) {
        *error = (failure.step == 1 ? directory : program) + ": " + std::strerror(failure.error);
        return false;
    }
    *pid = started;
    return true;
}
