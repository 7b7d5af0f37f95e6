/*
 * Records each call made on a test output mode. While the object lives, it is installed as the
 * engine run's current mode, and the previous mode is restored on destruction, so nested instances
 * must be destroyed in reverse order of creation.
 */
#include "tests/support/recording_output.h"

#include <numeric>

#include "tests/support/engine_call.h"

RecordingOutput::RecordingOutput(int32_t rate, int32_t encoding)
    : OutputMode(rate, encoding, "recording output", 'T', ""),
      previous_(test_run().currentOutputMode) {
    test_run().currentOutputMode = this;
}

RecordingOutput::~RecordingOutput() { test_run().currentOutputMode = previous_; }

int32_t RecordingOutput::open() {
    calls.push_back("open");
    return 0;
}
void RecordingOutput::close() { calls.push_back("close"); }
void RecordingOutput::drain() { calls.push_back("drain"); }
void RecordingOutput::discard() { calls.push_back("discard"); }

void RecordingOutput::write(int32_t* buffer, int32_t frames) {
    calls.push_back("write " + std::to_string(frames));
    writtenFrames.push_back(frames);
    // Copies as many values as valuesPerBlock reports for this mode and frame count.
    values.insert(values.end(), buffer, buffer + valuesPerBlock(*this, frames));
    if (onWrite) onWrite(int(writtenFrames.size()));
}

int32_t RecordingOutput::totalFrames() const {
    // Sums as int starting from 0, so writes of 4096 and 1000 frames give 5096.
    return std::accumulate(writtenFrames.begin(), writtenFrames.end(), 0);
}
