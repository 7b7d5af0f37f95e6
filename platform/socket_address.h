// The address of a local socket in a folder of any length. A socket address holds at most
// MaxSocketPathLength bytes of path; a longer path is reached through the folder itself, held
// open and named "/proc/self/fd/<n>", so that a socket in a deep runtime folder stays in that
// folder (and so out of other users' reach) instead of moving somewhere shorter.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

class SocketAddress {
public:
    explicit SocketAddress(const std::string& path);
    ~SocketAddress();
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    // False when the path can be reached neither way (a name too long even through its folder,
    // or a folder that cannot be opened); error() then says why.
    bool valid() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // For bind() and connect(), while this object lives.
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t length() const { return sizeof address_; }

private:
    sockaddr_un address_{};
    int folder_ = -1;
    std::string error_;
};
