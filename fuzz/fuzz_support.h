// Shared pieces of the fuzz targets: a quiet control interface that still formats every
// message (so a bad format argument shows) and hands out scripted play commands, an output
// mode that discards what it is given, and a private scratch folder. Every input works on
// objects of its own (a synth, a song player), so nothing carries from one input to the next
// unless a target keeps it on purpose.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/control/control_interface.h"
#include "output/output_mode.h"

// Creates the scratch folder on the first call and makes it the working folder; sets the
// discarding output to `rate` Hz (16-bit stereo unless `mono`).
void fuzz_setup(int32_t rate, bool mono = false);

// The interface and the output the targets use.
InterfaceMode& fuzz_interface();
OutputMode& fuzz_output();

// The scratch folder (absolute, no trailing '/'), the working folder of every target.
const std::string& fuzz_folder();

// Writes `size` bytes to `name` inside the scratch folder; returns false if that failed.
bool fuzz_write_file(const char* name, const uint8_t* data, size_t size);

// Play commands handed out by the fuzz interface, one per poll of the song loop (after
// whatever the engine itself left for the next poll); once `commands` is used up, none. After
// `maxPolls` polls in all every poll answers CommandStop, which bounds the frames a run can
// render. A command byte maps to: 0 none, 1 stop, 2 next, 3 previous, 4 skip forward,
// 5 skip backward, 8 restart, 11 previous file; other values mean none.
void fuzz_set_commands(const uint8_t* commands, size_t count, int32_t maxPolls);

// Frames the discarding output has been given since the last fuzz_set_commands.
int64_t fuzz_frames_written();
