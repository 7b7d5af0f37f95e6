// The raw file mode (letter r): converted samples alone, in any encoding.
#pragma once

#include "output/file_writer.h"

class RawFileMode : public FileOutputMode {
public:
    RawFileMode();
    int32_t open() override;
    void close() override;
    void write(int32_t* buffer, int32_t frames) override;
};
