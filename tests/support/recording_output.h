// An output mode for tests: records every call and the values of every block it is given
// (before conversion), and lets a test act from inside a write (for example leave a play
// command as the player window would).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/output_mode.h"

class RecordingOutput : public OutputMode {
public:
    // Becomes the output mode of the test process's engine run (tests/support/engine_call.h),
    // 16-bit stereo at `rate`; the destructor puts back the mode that was current.
    explicit RecordingOutput(int32_t rate = 44100, int32_t encoding = 6);
    ~RecordingOutput() override;

    std::vector<int32_t> writtenFrames;  // frames of each write, in order
    std::vector<int32_t> values;         // every value written, in order
    std::vector<std::string> calls;      // "open", "write 4096", "drain", "discard", "close"

    // Called after each write has been recorded, with the number of writes so far.
    std::function<void(int)> onWrite;

    int32_t totalFrames() const;

    int32_t open() override;
    void close() override;
    void write(int32_t* buffer, int32_t frames) override;
    void drain() override;
    void discard() override;

private:
    OutputMode* previous_;
};
