#include "plugin/host/http_source.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

class FileSource : public StreamSource {
public:
    // The length is the size fstat reported at open time, cast to 32 bits; the object closes the
    // descriptor when destroyed.
    FileSource(int descriptor, uint32_t length, std::string url)
        : descriptor_(descriptor), length_(length), url_(std::move(url)) {}
    ~FileSource() override { close(descriptor_); }
    long read(char* buffer, size_t capacity) override {
        for (;;) {
            ssize_t got = ::read(descriptor_, buffer, capacity);
            // A signal that interrupts the read retries it, so callers never see EINTR; any other
            // failure returns -1 with errno set.
            if (got < 0 && errno == EINTR) continue;
            return got;
        }
    }
    uint32_t length() const override { return length_; }
    const std::string& url() const override { return url_; }

private:
    int descriptor_;
    uint32_t length_;
    std::string url_;
};

class HttpSource : public StreamSource {
public:
    // pending holds body bytes that arrived in the same recv calls as the reply head; they are
    // handed out before the socket is read again, so the start of the body is not lost.
    HttpSource(int descriptor, std::string pending, uint32_t length, std::string url)
        : descriptor_(descriptor), pending_(std::move(pending)), length_(length), url_(std::move(url)) {}
    ~HttpSource() override { close(descriptor_); }
    long read(char* buffer, size_t capacity) override {
        if (!pending_.empty()) {
            size_t count = std::min(capacity, pending_.size());
            std::memcpy(buffer, pending_.data(), count);
            // Erasing from the front keeps the next unread byte at index 0: 5000 pending bytes
            // with capacity 4096 give 4096 now and 904 on the next call.
            pending_.erase(0, count);
            return static_cast<long>(count);
        }
        for (;;) {
            ssize_t got = recv(descriptor_, buffer, capacity, 0);
            if (got < 0 && errno == EINTR) continue;
            return got;
        }
    }
    uint32_t length() const override { return length_; }
    const std::string& url() const override { return url_; }

private:
    int descriptor_;
    std::string pending_;
    uint32_t length_;
    std::string url_;
};

std::unique_ptr<StreamSource> openFile(const std::string& path, std::string* error) {
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    // Directories and other non-regular files are refused; the error names the path and gives
    // either the open failure or "not a file".
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = path + ": " + (descriptor < 0 ? std::strerror(errno) : "not a file");
        // The descriptor is closed only when open succeeded but a later check failed.
        if (descriptor >= 0) close(descriptor);
        return nullptr;
    }
    std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    return std::make_unique<FileSource>(descriptor, static_cast<uint32_t>(status.st_size),
                                        "file://" + absolute);
}

std::unique_ptr<StreamSource> openHttp(const std::string& url, std::string* error) {
    std::string rest = url.substr(7);
    size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string host = hostPort, port = "80";
    // The last colon splits off the port, so "h:8080" gives host "h" and port "8080"; without a
    // colon port 80 is used.
    if (size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        *error = url + ": unknown host";
        return nullptr;
    }
    int descriptor = -1;
    // Resolved addresses are tried in order until one connects; a failed socket is closed and
    // reset so that -1 after the loop means none connected.
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        descriptor = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (descriptor < 0) continue;
        if (connect(descriptor, entry->ai_addr, entry->ai_addrlen) == 0) break;
        close(descriptor);
        descriptor = -1;
    }
    freeaddrinfo(found);
    if (descriptor < 0) {
        *error = url + ": cannot connect";
        return nullptr;
    }
    // With HTTP/1.0 and Connection: close, the server ends the body by closing the socket; the
    // Host header keeps the port as given.
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + hostPort +
                          "\r\nUser-Agent: npkelvra-host\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL makes a broken connection fail the send instead of raising SIGPIPE; a short
    // send also counts as a failure.
    if (send(descriptor, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        *error = url + ": cannot send the request";
        close(descriptor);
        return nullptr;
    }
    std::string head;
    char buffer[4096];
    size_t end;
    // Reads until the blank line that ends the head, giving up on a closed connection, a recv
    // error, or more than 64 KiB gathered.
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        ssize_t got = recv(descriptor, buffer, sizeof buffer, 0);
        if (got <= 0 || head.size() > 65536) {
            *error = url + ": no answer";
            close(descriptor);
            return nullptr;
        }
        head.append(buffer, static_cast<size_t>(got));
    }
    std::string body = head.substr(end + 4);
    head.resize(end);
    size_t space = head.find(' ');
    // The status is the number after the first space, so "HTTP/1.0 200 OK" gives 200; a head
    // without a space gives 0 and is refused.
    int status = space == std::string::npos ? 0 : std::atoi(head.c_str() + space + 1);
    if (status != 200) {
        *error = url + ": the server answered " + head.substr(0, head.find('\r'));
        close(descriptor);
        return nullptr;
    }
    uint32_t length = 0;
    // Header lines start after a CRLF, so the status line is never matched. Names compare without
    // case, and strtoul skips spaces after the colon. A later Content-Length overrides an earlier
    // one, and with none the length stays 0.
    for (size_t line = head.find("\r\n"); line != std::string::npos; line = head.find("\r\n", line + 2)) {
        if (strncasecmp(head.c_str() + line + 2, "Content-Length:", 15) == 0)
            length = static_cast<uint32_t>(std::strtoul(head.c_str() + line + 17, nullptr, 10));
    }
    return std::make_unique<HttpSource>(descriptor, body, length, url);
}

}  // namespace

std::unique_ptr<StreamSource> open_stream_source(const std::string& source, std::string* error) {
    if (source.rfind("http://", 0) == 0) return openHttp(source, error);
    if (source.rfind("file://", 0) == 0) return openFile(source.substr(7), error);
    return openFile(source, error);
}
