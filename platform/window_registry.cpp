/*
 * Each WindowRegistration binds a Unix stream socket named window-<pid>-<n> in the runtime folder
 * and serves it on its own thread. search_windows connects to those entries in name order until
 * one reports the wanted title. start creates the socket and the wake pipe before starting the
 * thread. stop writes to the pipe to end serve's poll, joins the thread, and unlinks the socket
 * only while its inode is still the one bound. answer checks the peer's user and a fixed-size
 * request. It then returns the title, passes on a command with a CommandReply that owns the
 * connection, or closes first for a posted command.
 */
#include "platform/window_registry.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/runtime_folder.h"
#include "platform/socket_address.h"

namespace {

constexpr const char* entryPrefix = "window-";
// A connection must deliver its request this fast; a stalled one must not hold up the others.
constexpr int requestTimeoutMs = 1000;
// How long a search waits for each connected window to send its title.
constexpr int titleTimeoutMs = 2000;

// Gives each registration in the process a distinct name; atomic, so starts on different threads
// get different numbers.
std::atomic<uint32_t> registrationCount{0};

// The process id in an entry name "window-<pid>-<n>", or 0.
pid_t entryProcess(const std::string& name) {
    // "window-1234-0" gives 1234. "window-abc-0" gives 0 because no digit was read, and
    // "window-12x" gives 0 because no '-' follows the digits.
    if (name.compare(0, std::strlen(entryPrefix), entryPrefix) != 0) return 0;
    const char* digits = name.c_str() + std::strlen(entryPrefix);
    char* end = nullptr;
    long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0) return 0;
    return static_cast<pid_t>(pid);
}

}  // namespace

// Closing without the byte is how the sender learns that the command was lost.
CommandReply::~CommandReply() {
    if (descriptor_ >= 0) close(descriptor_);
}

// Clearing descriptor_ afterwards keeps the destructor from closing it again and makes a second
// call do nothing.
void CommandReply::handled() {
    if (descriptor_ < 0) return;
    unsigned char done = 1;
    write_fully(descriptor_, &done, 1);
    close(descriptor_);
    descriptor_ = -1;
}

WindowRegistration::~WindowRegistration() { stop(); }

bool WindowRegistration::start(const std::string& title, WindowCommandHandler handler,
                               std::string* error) {
    // A restart first releases the previous socket, pipe and thread.
    stop();
    std::string folder;
    if (!runtime_folder(&folder, error)) return false;
    std::string path = folder + "/" + entryPrefix + std::to_string(getpid()) + "-" +
                       std::to_string(registrationCount++);
    SocketAddress address(path);
    if (!address.valid()) {
        *error = address.error();
        return false;
    }

    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        *error = std::string("cannot make a local socket: ") + std::strerror(errno);
        return false;
    }
    unlink(path.c_str());  // left by an ended process that had our process id
    struct stat status;
    // Mode 0600 keeps other users from connecting, and lstat records the inode that stop checks.
    // On any failure the socket is closed and the half-made entry unlinked.
    if (bind(listener, address.address(), address.length()) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(listener, 64) != 0 ||
        lstat(path.c_str(), &status) != 0) {
        *error = path + ": " + std::strerror(errno);
        close(listener);
        unlink(path.c_str());
        return false;
    }
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(listener);
        unlink(path.c_str());
        return false;
    }
    // Set only after every step has succeeded, and before the thread starts, because serve reads
    // listener_ and wake_.
    title_ = title;
    handler_ = std::move(handler);
    path_ = path;
    inode_ = status.st_ino;
    listener_ = listener;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void WindowRegistration::stop() {
    // listener_ below 0 means not running, so stopping twice does nothing.
    if (listener_ < 0) return;
    char wake = 0;
    (void)!write(wake_[1], &wake, 1);
    if (thread_.joinable()) thread_.join();
    // Only our own entry goes: another process may have taken the name since.
    struct stat status;
    if (lstat(path_.c_str(), &status) == 0 && status.st_ino == inode_) unlink(path_.c_str());
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
    listener_ = -1;
    wake_[0] = wake_[1] = -1;
}

void WindowRegistration::serve() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is checked first, so stop wins even while connections are waiting.
        if (entries[1].revents) return;
        if (!(entries[0].revents & POLLIN)) continue;
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Connections are answered one at a time on this thread; the request timeout bounds how
        // long one can delay the rest.
        answer(connection);
    }
}

void WindowRegistration::answer(int connection) {
    // The folder keeps other users out; the peer's credentials are checked all the same.
    ucred peer{};
    socklen_t length = sizeof peer;
    ChannelRecord record{};
    // The user comes from the kernel's peer credentials. The whole record must arrive within the
    // timeout and carry the magic value, or the connection is dropped.
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.uid != geteuid() || !read_fully(connection, &record, sizeof record, requestTimeoutMs) ||
        record.magic != ChannelMagic) {
        close(connection);
        return;
    }
    switch (static_cast<ChannelRequest>(record.request)) {
    case ChannelRequest::QueryTitle: {
        // The title goes out as a 32-bit length in host byte order, followed by its bytes without
        // a terminator.
        uint32_t titleLength = static_cast<uint32_t>(title_.size());
        if (write_fully(connection, &titleLength, sizeof titleLength))
            write_fully(connection, title_.data(), title_.size());
        close(connection);
        return;
    }
    case ChannelRequest::SendMessage:
        // The connection now belongs to the CommandReply and closes when handled() runs or the
        // last reference goes.
        handler_(record.message, record.firstParameter, record.secondParameter,
                 std::make_shared<CommandReply>(connection));
        return;
    case ChannelRequest::PostMessage:
        // Closed before the handler runs, so a posting sender never waits on it.
        close(connection);
        handler_(record.message, record.firstParameter, record.secondParameter, nullptr);
        return;
    }
    // An unknown request code is closed without an answer.
    close(connection);
}

WindowSearch search_windows(const std::string& title) {
    WindowSearch search;
    std::string folder;
    if (!runtime_folder(&folder, &search.folderError)) return search;
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (dirent* entry = readdir(directory)) {
            if (entryProcess(entry->d_name) != 0) names.push_back(entry->d_name);
        }
        closedir(directory);
    }
    // Sorting makes the same entry win each time when several windows share a title.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        WindowAddress window{folder + "/" + name, entryProcess(name)};
        int descriptor = -1;
        ConnectResult result = connect_to_window(window.socketPath, &descriptor);
        if (result == ConnectResult::NoListener) {
            // Signal 0 only checks existence; ESRCH means the process is gone and its entry is
            // stale. A process that exists, or one that cannot be signalled, keeps its entry.
            if (kill(window.pid, 0) != 0 && errno == ESRCH) unlink(window.socketPath.c_str());
            continue;
        }
        // Only the first busy window's process is kept.
        if (result == ConnectResult::Busy && !search.silentProcess) search.silentProcess = window.pid;
        if (result != ConnectResult::Connected) continue;
        std::string windowTitle;
        bool answered = query_connected_title(descriptor, &windowTitle, titleTimeoutMs);
        close(descriptor);
        if (answered && windowTitle == title) {
            search.window = window;
            return search;
        }
        // Connected but gave no title, while its process still exists.
        if (!answered && !search.silentProcess && kill(window.pid, 0) == 0) search.silentProcess = window.pid;
    }
    return search;
}

WindowAddress find_window_by_title(const std::string& title) { return search_windows(title).window; }
