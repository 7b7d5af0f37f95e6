/*
 * Checks numbers against their ranges and words a refusal as one sentence.
 */
#include "player/settings_ranges.h"

std::string range_problem(const SettingRange& range, int64_t value) {
    // Both ends of the range are allowed.
    if (value >= range.lowest && value <= range.highest) return "";
    return std::string(range.name) + " must be between " + std::to_string(range.lowest) + " and " +
           std::to_string(range.highest) + ".";
}

// Checks the rate, then voices, then control ratio, and returns only the first problem found;
// buffers are not checked here.
std::string engine_settings_problem(const PlayerSettings& settings) {
    for (const auto& [range, value] : {std::pair{SamplingRateRange, settings.samplingRate},
                                       std::pair{VoicesRange, settings.voices},
                                       std::pair{ControlRatioRange, settings.controlRatio}}) {
        std::string problem = range_problem(range, value);
        if (!problem.empty()) return problem;
    }
    return "";
}
