/*
 * The constructor fills a sockaddr_un with the path. A path longer than MaxSocketPathLength is
 * given instead through a /proc/self/fd name for its folder, whose descriptor stays open until
 * destruction. On failure, error_ is set and the path stays zeroed.
 */
#include "platform/socket_address.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/runtime_folder.h"

SocketAddress::SocketAddress(const std::string& path) {
    address_.sun_family = AF_UNIX;
    std::string reachable = path;
    if (path.size() > MaxSocketPathLength) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            error_ = path + ": the path is too long for a local socket";
            return;
        }
        std::string folder = path.substr(0, slash);
        folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) {
            error_ = folder + ": " + std::strerror(errno);
            return;
        }
        // With a 150-byte path whose last part is "/name.sock", and the folder at descriptor 5,
        // the result is "/proc/self/fd/5/name.sock", which is 25 bytes.
        reachable = "/proc/self/fd/" + std::to_string(folder_) + path.substr(slash);
        if (reachable.size() > MaxSocketPathLength) {
            error_ = path + ": the socket's name is too long for a local socket";
            return;
        }
    }
    // The terminator is copied too; 107 bytes plus the terminator fit in the 108-byte field.
    std::memcpy(address_.sun_path, reachable.c_str(), reachable.size() + 1);
}

SocketAddress::~SocketAddress() {
    if (folder_ >= 0) close(folder_);
}
