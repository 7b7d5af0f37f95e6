/*
 * Connects to a window's local stream socket, checks that the listener runs as this user, and
 * writes one fixed-size ChannelRecord per connection. A title query then reads a 32-bit length and
 * at most that many bytes. A sent command waits for a one-byte answer, where 1 means handled. A
 * posted command closes right after writing. All socket input and output goes through write_fully
 * and read_fully, which retry interrupted calls; read_fully keeps one deadline for the whole read.
 */
#include "platform/command_channel.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/socket_address.h"

namespace {

// Connects and writes the request: the open connection, or -1 with the reason in `*failure`.
// A window whose queue of connections is full is not taking any: it does not answer.
int deliver(const WindowAddress& window, ChannelRequest request, uint32_t firstParameter,
            uint32_t secondParameter, CommandAnswer* failure) {
    *failure = CommandAnswer::NoWindow;
    if (window.empty()) return -1;
    int descriptor = -1;
    ConnectResult connected = connect_to_window(window.socketPath, &descriptor);
    // Only Busy becomes NoAnswer; NoListener and Refused, including a listener of another user,
    // stay NoWindow.
    if (connected != ConnectResult::Connected) {
        if (connected == ConnectResult::Busy) *failure = CommandAnswer::NoAnswer;
        return -1;
    }
    ChannelRecord record{ChannelMagic, static_cast<uint32_t>(request), WindowCommandMessage,
                         firstParameter, secondParameter};
    if (write_fully(descriptor, &record, sizeof record)) return descriptor;
    // A record that could not be written whole after connecting counts as Dropped, not NoWindow.
    close(descriptor);
    *failure = CommandAnswer::Dropped;
    return -1;
}

}  // namespace

ConnectResult connect_to_window(const std::string& path, int* descriptor) {
    SocketAddress address(path);
    if (!address.valid()) return ConnectResult::Refused;

    // Nonblocking only while connecting, so a full listen queue fails at once with EAGAIN instead
    // of waiting; blocking is restored after the peer check.
    int socketDescriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socketDescriptor < 0) return ConnectResult::Refused;
    if (connect(socketDescriptor, address.address(), address.length()) != 0) {
        int error = errno;
        close(socketDescriptor);
        if (error == ECONNREFUSED || error == ENOENT) return ConnectResult::NoListener;
        if (error == EAGAIN) return ConnectResult::Busy;
        return ConnectResult::Refused;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    // A failed credential query counts the same as a listener of another user: Refused.
    if (getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.uid != geteuid()) {
        close(socketDescriptor);
        return ConnectResult::Refused;
    }
    int flags = fcntl(socketDescriptor, F_GETFL);
    // Back to blocking, so that send waits until every byte is out and read_fully relies on poll
    // alone for its time limit.
    fcntl(socketDescriptor, F_SETFL, flags & ~O_NONBLOCK);
    *descriptor = socketDescriptor;
    return ConnectResult::Connected;
}

bool query_window_title(const std::string& path, std::string* title, int timeoutMs) {
    int descriptor = -1;
    if (connect_to_window(path, &descriptor) != ConnectResult::Connected) return false;
    bool answered = query_connected_title(descriptor, title, timeoutMs);
    close(descriptor);
    return answered;
}

bool query_connected_title(int descriptor, std::string* title, int timeoutMs) {
    ChannelRecord record{ChannelMagic, static_cast<uint32_t>(ChannelRequest::QueryTitle), 0, 0, 0};
    uint32_t length = 0;
    bool answered = write_fully(descriptor, &record, sizeof record) &&
                    read_fully(descriptor, &length, sizeof length, timeoutMs);
    if (answered) {
        // Only as much as a title can hold is read; a longer one is cut and can never match.
        title->assign(std::min(length, MaxTitleLength + 1), '\0');
        answered = read_fully(descriptor, title->data(), title->size(), timeoutMs);
    }
    return answered;
}

CommandAnswer send_window_command(const WindowAddress& window, uint32_t firstParameter,
                                  uint32_t secondParameter, int timeoutMs) {
    CommandAnswer failure;
    int descriptor = deliver(window, ChannelRequest::SendMessage, firstParameter, secondParameter, &failure);
    if (descriptor < 0) return failure;
    // The answer is one byte; an ended connection without it is a dropped command, silence
    // for the whole time a window that does not answer.
    unsigned char answer = 0;
    bool timedOut = false;
    bool answered = read_fully(descriptor, &answer, 1, timeoutMs, &timedOut);
    close(descriptor);
    // An answer byte other than 1 also counts as Dropped.
    if (answered && answer == 1) return CommandAnswer::Handled;
    return timedOut ? CommandAnswer::NoAnswer : CommandAnswer::Dropped;
}

bool post_window_command(const WindowAddress& window, uint32_t firstParameter,
                         uint32_t secondParameter) {
    CommandAnswer failure;
    int descriptor = deliver(window, ChannelRequest::PostMessage, firstParameter, secondParameter, &failure);
    if (descriptor < 0) return false;
    // Closing at once is enough because a posted request gets no answer; true only means the
    // record was written.
    close(descriptor);
    return true;
}

bool write_fully(int descriptor, const void* bytes, size_t length) {
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of a SIGPIPE that would
        // end the process.
        ssize_t written = send(descriptor, next, length, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        // A zero return is treated as failure so the loop cannot spin without progress.
        if (written <= 0) return false;
        next += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool read_fully(int descriptor, void* bytes, size_t length, int timeoutMs, bool* timedOut) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole length, so each poll waits only for what is left and several
    // slow partial replies cannot stretch the total; a negative timeout leaves wait at -1, which
    // polls without limit.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    char* next = static_cast<char*>(bytes);
    while (length > 0) {
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The remaining time is cut to whole milliseconds, so less than 1 ms left already
            // counts as a time-out.
            if (left.count() <= 0) {
                if (timedOut) *timedOut = true;
                return false;
            }
            wait = static_cast<int>(left.count());
        }
        pollfd entry{descriptor, POLLIN, 0};
        int ready = poll(&entry, 1, wait);
        // An interrupted poll is retried with the remaining time computed again.
        if (ready < 0 && errno == EINTR) continue;
        // Only poll running out of time sets timedOut; a poll error returns false without it.
        if (ready == 0 && timedOut) *timedOut = true;
        if (ready <= 0) return false;
        ssize_t got = recv(descriptor, next, length, 0);
        // EAGAIN is retried in case recv finds no data after poll reported the socket readable.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero bytes means the peer closed before sending all of the expected length.
        if (got <= 0) return false;
        next += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}
