// The RIFF WAVE file mode (letter w): a 44-byte header, then linear PCM, signed 16-bit or
// unsigned 8-bit, channels interleaved. The size fields start as 0xFFFFFFFF and are filled in
// when the file is closed (standard output keeps the placeholders).
#pragma once

#include <cstdint>

#include "output/file_writer.h"

constexpr int32_t WaveHeaderSize = 44;

class WaveFileMode : public FileOutputMode {
public:
    WaveFileMode();
    int32_t open() override;
    void close() override;
    void write(int32_t* buffer, int32_t frames) override;

    // Sample bytes sent since the mode was opened that are in the file or gathered for it
    // (what a failed write lost is not counted). Wider than a RIFF size field so that a very
    // long run cannot wrap it; a count that does not fit the header leaves the placeholders.
    int64_t dataBytes = 0;
};
