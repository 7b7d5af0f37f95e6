/*
 * Starts Xvfb, which picks a free display number and reports it through a pipe, and, if the server
 * is still alive, points DISPLAY and QT_QPA_PLATFORM at it. The destructor stops the server,
 * unsets DISPLAY and puts back the saved platform. On any failure the environment stays untouched
 * and running() is false.
 */
#include "tests/support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

VirtualDisplay::VirtualDisplay() {
    const char* program = "/usr/bin/Xvfb";
    if (access(program, X_OK) != 0) return;
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_t server = fork();
    if (server == 0) {
        close(ends[0]);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        std::string descriptor = std::to_string(ends[1]);
        execl(program, program, "-displayfd", descriptor.c_str(), "-screen", "0", "1024x768x24",
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the parent's write end lets read() see end-of-file if the server exits, instead of
    // waiting for the timeout.
    close(ends[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd wait{ends[0], POLLIN, 0};
    char c;
    while (poll(&wait, 1, 20000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    // A server that went away at once (another one took the display) is no display.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // waitpid with WNOHANG returns nonzero once the server has exited; the socket check confirms
    // that the number is really served.
    if (number.empty() || waitpid(server, nullptr, WNOHANG) != 0 ||
        access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        return;
    }
    server_ = server;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    oldPlatform_ = platform ? platform : "";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

VirtualDisplay::~VirtualDisplay() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    unsetenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", oldPlatform_.c_str(), 1);
}
