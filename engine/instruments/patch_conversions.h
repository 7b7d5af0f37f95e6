// Conversion of a GF1 patch's envelope, tremolo and vibrato bytes into the engine's units for
// a given output rate (Hz) and control ratio (output frames per control period, 1..255).
// Integer arithmetic truncates toward zero.
#pragma once

#include <cstdint>

// The envelope level range: a level byte b becomes b << 22, so 255 << 22 is the top.
constexpr int32_t EnvelopeLevelMax = 255 << 22;

// Level change per control period for an envelope rate byte (low 6 bits mantissa, high 2 bits
// a range that divides by 8 per step), scaled so that a stage lasts as long at any output rate
// and control ratio. Rates too large for 32 bits (large control ratios) become
// EnvelopeLevelMax: such a stage is over in one control period either way.
int32_t envelopeRateOf(uint8_t rateByte, int32_t outputRate, int32_t controlRatio,
                       bool fastDecay);

// Tremolo sweep advance per control period; 0 for no sweep (sweep byte 0).
int32_t tremoloSweep(uint8_t sweepByte, int32_t outputRate, int32_t controlRatio);

// Tremolo phase advance per control period (rate byte not 0).
int32_t tremoloRate(uint8_t rateByte, int32_t outputRate, int32_t controlRatio);

// Output frames per vibrato update (rate byte not 0).
int32_t vibratoRate(uint8_t rateByte, int32_t outputRate);

// Vibrato sweep advance per vibrato update, given the update period from vibratoRate; 0 for
// no sweep (sweep byte 0).
int32_t vibratoSweep(uint8_t sweepByte, int32_t stepPeriod, int32_t outputRate);
