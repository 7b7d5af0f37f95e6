// Checks and selections behind the engine's options. Failures are written on standard error.
#pragma once

#include <cstdint>

#include "engine/driver/engine_run.h"

// Sets *target and returns 0 when lowest <= value <= highest; otherwise -1, the target
// unchanged and "<label> must be between <lowest> and <highest>".
int check_range(int32_t* target, int64_t value, int64_t lowest, int64_t highest,
                const char* label);

// value 0 clears the mask; 1..16 sets that channel's bit; -1..-16 clears it; anything else is
// refused (-1) with the mask unchanged.
int change_channel_mask(uint32_t* mask, int64_t value, const char* label);

// "-O" text: the first letter picks the run's output mode, the following letters change its
// encoding. 0, or 1 after reporting an unknown letter (letters before it stay applied).
int select_output_mode(EngineRun& run, const char* text);

// "-i" text: the first letter picks the run's interface; v, q and t change its verbosity and
// trace flag. 0, or 1 after reporting an unknown letter.
int select_interface(EngineRun& run, const char* text);
