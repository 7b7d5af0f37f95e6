// The output mode of the library: every block the song loop writes goes, converted to the
// caller's sample format, into the caller's buffer; what does not fit is kept for the next
// call in a ring of one block that lives as long as the process. Once the buffer is full the
// song loop is asked to pause, so it never writes more than one block past the buffer.
#pragma once

#include <cstdint>

#include "output/output_mode.h"

extern OutputMode callerOutput;

// Sets the rate and the sample format of the mode: 32-bit floats or 16-bit signed integers
// of the machine's byte order, one or two channels.
void set_caller_format(int32_t rate, bool floatSamples, int32_t channels);
int32_t caller_frame_bytes();

// Aims the output at the caller's free space of `frames` frames (a null buffer drops the
// frames, counting them all the same) and first moves the frames kept from the last block
// there.
void aim_caller_output(uint8_t* buffer, int32_t frames);

// Frames the space has taken since it was aimed.
int32_t caller_frames_taken();

// Forgets the kept frames (after a change of position, or for another song).
void drop_kept_frames();
