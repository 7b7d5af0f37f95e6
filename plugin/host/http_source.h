// Where a stream's bytes come from: a local file, or a plain http:// address (HTTP/1.0, no
// encryption, no redirections), read in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class StreamSource {
public:
    virtual ~StreamSource() = default;
    // Up to `capacity` bytes; 0 at the end; -1 on an error.
    virtual long read(char* buffer, size_t capacity) = 0;
    // The length announced, or 0 when unknown.
    virtual uint32_t length() const = 0;
    // The address the plug-in is given.
    virtual const std::string& url() const = 0;
};

// Opens `source` (a file path, a file:// address or an http:// address); null with a sentence
// in `error` when it cannot be read.
std::unique_ptr<StreamSource> open_stream_source(const std::string& source, std::string* error);
