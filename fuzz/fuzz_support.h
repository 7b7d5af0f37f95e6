// Shared pieces of the fuzz targets: a quiet control interface that still formats every
// message (so a bad format argument shows), an output mode that discards what it is given,
// a private scratch folder, and the reset of the engine's process-wide state between inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Installs the quiet interface and the discarding output at `rate` Hz (16-bit stereo unless
// `mono`); creates the scratch folder on the first call and makes it the working folder.
void fuzz_setup(int32_t rate, bool mono = false);

// The scratch folder (absolute, no trailing '/'), the working folder of every target.
const std::string& fuzz_folder();

// Writes `size` bytes to `name` inside the scratch folder; returns false if that failed.
bool fuzz_write_file(const char* name, const uint8_t* data, size_t size);

// Puts the process-wide state that an input may change back as the process started:
// instruments freed and marks cleared, banks other than 0 freed, slot names of banks 0
// dropped, the default instrument released, the search path emptied, the settings at their
// defaults, no pending command.
void fuzz_reset_engine();

// Play commands handed out by the quiet interface, one per poll of the song loop (after
// whatever the engine itself left in pendingCommand); once `commands` is used up, none. After
// `maxPolls` polls in all every poll answers CommandStop, which bounds the frames a run can
// render. A command byte maps to: 0 none, 1 stop, 2 next, 3 previous, 4 skip forward,
// 5 skip backward, 8 restart, 11 previous file; other values mean none.
void fuzz_set_commands(const uint8_t* commands, size_t count, int32_t maxPolls);

// Frames the discarding output has been given since the last fuzz_set_commands.
int64_t fuzz_frames_written();
