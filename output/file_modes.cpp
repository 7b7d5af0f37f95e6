// Placeholder: the file modes are being written.
#include "output/output_mode.h"

namespace {
// Returning -1 makes every open of the two modes below fail, so their other functions are never
// reached through a successful open.
int32_t openNothing() { return -1; }
void nothing() {}
void writeNothing(int32_t*, int32_t) {}
}  // namespace

// Both modes reuse the same three empty functions, differing only in description, letter and
// default file name.
OutputMode waveFileMode = {44100, 6, -1, "RIFF WAVE file", 'w', "output.wav",
                           openNothing, nothing, writeNothing, nothing, nothing};
OutputMode rawFileMode = {44100, 6, -1, "raw waveform data", 'r', "output.raw",
                          openNothing, nothing, writeNothing, nothing, nothing};
