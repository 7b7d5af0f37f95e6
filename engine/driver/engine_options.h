// The values of the engine's options: numbers, sampling rates, channel masks, and the output
// mode and interface chosen by their letters. Failures are written on standard error, naming
// the option as it was written, the value, and what would be accepted.
#pragma once

#include <cstdint>

#include "engine/driver/engine_run.h"

// A whole decimal number: an optional sign and digits, nothing else, within 64 bits.
bool parse_whole_number(const char* text, int64_t* value);

// A sampling rate in Hz: "44100", "44100Hz", or kHz ("44.1", "44.1k", "44.1kHz"); a number
// without a unit is in kHz below 100 (44 is 44000 Hz). False unless it comes to a whole
// number of Hz.
bool parse_rate(const char* text, int64_t* hertz);

// value 0 clears the mask; 1..16 sets that channel's bit; -1..-16 clears it. False for any
// other value, with the mask unchanged.
bool change_channel_mask(uint32_t* mask, int64_t value);

// `text` (the value of `spelled`, -O or --output-mode): the first letter picks the run's output
// mode, the following letters change its encoding. 0, or -1 after reporting an unknown letter
// (letters before it stay applied).
int select_output_mode(EngineRun& run, const char* spelled, const char* text);

// `text` (the value of `spelled`, -i or --interface): the first letter picks the run's
// interface; v, q and t change its verbosity and trace flag. 0, or -1 after reporting an
// unknown letter.
int select_interface(EngineRun& run, const char* spelled, const char* text);
