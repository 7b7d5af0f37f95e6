// The ranges the engine takes its numbers in, as the Properties dialog and Play check them
// before a song is started, so that a value out of range is refused with a sentence that says
// the range instead of leaving nothing played.
#pragma once

#include <cstdint>
#include <string>

#include "engine/config/synth_settings.h"
#include "player/player_settings.h"

struct SettingRange {
    const char* name;  // as the sentence names it
    int32_t lowest;
    int32_t highest;
};

constexpr SettingRange SamplingRateRange = {"The sampling rate", LowestRate, HighestRate};
constexpr SettingRange VoicesRange = {"The number of voices", 1, MaxVoices};
constexpr SettingRange ControlRatioRange = {"The control ratio", 1, 255};
// The sound card's ring holds at most this many buffers.
constexpr SettingRange BuffersRange = {"The number of buffers", 1, 50};

// "" when `value` is in `range`, else the sentence that says the range.
std::string range_problem(const SettingRange& range, int64_t value);

// The first of the sampling rate, voices and control ratio of `settings` that the engine would
// refuse, as a sentence; "" when it takes all three.
std::string engine_settings_problem(const PlayerSettings& settings);
