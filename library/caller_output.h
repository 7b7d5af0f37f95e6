// The output mode of a library song: every block the song loop writes goes, converted to the
// caller's sample format, into the caller's buffer; what does not fit is kept for the next call
// in a ring of one block. Once the buffer is full the song loop is asked to pause, so it never
// writes more than one block past the buffer.
#pragma once

#include <cstdint>

#include "engine/playback/mix_buffer.h"
#include "output/converters.h"
#include "output/output_mode.h"

class CallerOutput : public OutputMode {
public:
    CallerOutput();

    int32_t open() override { return 0; }
    void close() override {}
    void write(int32_t* values, int32_t frames) override;

    // Sets the rate and the sample format of the mode: 32-bit floats or 16-bit signed integers
    // of the machine's byte order, one or two channels.
    void setFormat(int32_t rate, bool floatSamples, int32_t channels);
    int32_t frameBytes() const { return frameBytes_; }

    // Aims the output at the caller's free space of `frames` frames (a null buffer drops the
    // frames, counting them all the same) and first moves the frames kept from the last block
    // there.
    void aim(uint8_t* buffer, int32_t frames);

    // Frames the space has taken since it was aimed.
    int32_t framesTaken() const { return taken_; }

    // Forgets the kept frames (after a change of position, or for another song).
    void dropKeptFrames();

private:
    void handOver(const uint8_t* frames, int32_t count);

    bool floatSamples_ = false;
    int32_t frameBytes_ = 4;
    SampleConverter toIntegers_ = nullptr;

    uint8_t* buffer_ = nullptr;  // null: frames are dropped
    int32_t wanted_ = 0;
    int32_t taken_ = 0;

    // The ring: a block's frames that the caller's space had no room for. The song loop
    // writes only while the ring is empty (the space takes the ring's frames first, and the
    // loop pauses once the space is full), so they always start at the ring's start.
    alignas(16) uint8_t kept_[MixBufferFrames * 2 * sizeof(int32_t)];
    int32_t keptFrames_ = 0;
    int32_t keptStart_ = 0;
};
