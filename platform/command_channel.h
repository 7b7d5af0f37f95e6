// How one process delivers a window command to another process's window: a local stream
// socket per window (window_registry.h), one request per connection.
//
// A request carries a window message and its two parameters. The window answers a title
// query with its exact title; a sent command is answered once the window's main thread has
// handled it; a posted command gets no answer. Both ends check that the other end runs as the
// same user.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// The window message of a command: the command id in the low 16 bits of the first parameter.
constexpr uint32_t WindowCommandMessage = 0x0020;

inline uint32_t command_id(uint32_t firstParameter) { return firstParameter & 0xFFFF; }

// A window found in the registry; empty when none was found.
struct WindowAddress {
    std::string socketPath;
    pid_t pid = 0;
    bool empty() const { return socketPath.empty(); }
};

enum class ChannelRequest : uint32_t {
    QueryTitle = 1,
    SendMessage = 2,  // answered after the message has been handled
    PostMessage = 3,  // not answered
};

// The request as it travels, in the machine's byte order (both ends are on one machine).
struct ChannelRecord {
    uint32_t magic;  // ChannelMagic
    uint32_t request;
    uint32_t message;
    uint32_t firstParameter;
    uint32_t secondParameter;
};
constexpr uint32_t ChannelMagic = 0x4B4C5652;  // "KLVR"
// A title longer than this is never read whole, and so never equals a title searched for.
constexpr uint32_t MaxTitleLength = 255;

// Result of connecting to a window's socket.
enum class ConnectResult { Connected, NoListener, Busy, Refused };

// Connects to the socket at `path` and checks that its listener runs as this user. On
// Connected, `*descriptor` is the open connection. NoListener: nothing listens there (the
// entry is stale). Busy: the listener has too many waiting connections. Refused: anything
// else, including a listener of another user.
ConnectResult connect_to_window(const std::string& path, int* descriptor);

// Asks the window at `path` for its title; false when it does not answer within `timeoutMs`.
bool query_window_title(const std::string& path, std::string* title, int timeoutMs);
// The same on a connection made by connect_to_window (which stays open).
bool query_connected_title(int descriptor, std::string* title, int timeoutMs);

// How long a sent command waits for its answer: the window's main thread handles commands
// even while it shows a message box, so a window that stays silent this long is stopped or
// hung.
constexpr int CommandAnswerTimeoutMs = 10000;

// What became of a sent command.
enum class CommandAnswer {
    Handled,   // the window has run it
    NoWindow,  // nothing listens at the address (the window is gone)
    Dropped,   // the window closed the connection without running it
    NoAnswer,  // no answer within the time limit
};

// Delivers WM_COMMAND-style messages. `send_window_command` waits at most `timeoutMs` for the
// window to handle the command; `post_window_command` returns true once the request has been
// handed to the window's socket.
CommandAnswer send_window_command(const WindowAddress& window, uint32_t firstParameter,
                                  uint32_t secondParameter = 0,
                                  int timeoutMs = CommandAnswerTimeoutMs);
bool post_window_command(const WindowAddress& window, uint32_t firstParameter,
                         uint32_t secondParameter = 0);

// Helpers shared with the listening side: whole reads and writes on a socket with a time
// limit (negative: none). False on error, time-out or end of stream; `timedOut`, when given,
// is set when the time limit ended the read.
bool write_fully(int descriptor, const void* bytes, size_t length);
bool read_fully(int descriptor, void* bytes, size_t length, int timeoutMs, bool* timedOut = nullptr);
