#include "tests/support/recording_output.h"

#include <numeric>

namespace {

RecordingOutput* active = nullptr;

int32_t recordingOpen() {
    active->calls.push_back("open");
    return 0;
}
void recordingClose() { active->calls.push_back("close"); }
void recordingDrain() { active->calls.push_back("drain"); }
void recordingDiscard() { active->calls.push_back("discard"); }

void recordingWrite(int32_t* buffer, int32_t frames) {
    active->calls.push_back("write " + std::to_string(frames));
    active->writtenFrames.push_back(frames);
    active->values.insert(active->values.end(), buffer,
                          buffer + valuesPerBlock(active->record, frames));
    if (active->onWrite) active->onWrite(int(active->writtenFrames.size()));
}

}  // namespace

RecordingOutput::RecordingOutput(int32_t rate, int32_t encoding)
    : record{rate, encoding, -1, "recording output", 'T', "",
             recordingOpen, recordingClose, recordingWrite, recordingDrain, recordingDiscard},
      previous_(currentOutputMode) {
    active = this;
    currentOutputMode = &record;
}

RecordingOutput::~RecordingOutput() {
    currentOutputMode = previous_;
    active = nullptr;
}

int32_t RecordingOutput::totalFrames() const {
    return std::accumulate(writtenFrames.begin(), writtenFrames.end(), 0);
}
