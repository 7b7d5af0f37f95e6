#include "engine/instruments/patch_conversions.h"

#include <limits>

int32_t envelopeRateOf(uint8_t rateByte, int32_t outputRate, int32_t controlRatio,
                       bool fastDecay) {
    int32_t mantissa = rateByte & 0x3F;
    int32_t range = (rateByte >> 6) & 3;
    // At most 63 << 9 = 32256; times 44100 still fits in 32 bits.
    int32_t perFrame = (mantissa << (9 - 3 * range)) * 44100 / outputRate;
    // The control ratio and the final scale can leave 32 bits: a rate that large covers the
    // whole level range in one control period, so the range itself is stored instead.
    int64_t rate = int64_t(perFrame) * controlRatio * (fastDecay ? 1024 : 512);
    if (rate > std::numeric_limits<int32_t>::max()) return EnvelopeLevelMax;
    return int32_t(rate);
}

int32_t tremoloSweep(uint8_t sweepByte, int32_t outputRate, int32_t controlRatio) {
    if (sweepByte == 0) return 0;
    return (controlRatio * 38 * 65536) / (outputRate * sweepByte);
}

int32_t tremoloRate(uint8_t rateByte, int32_t outputRate, int32_t controlRatio) {
    // ratio * r * 32768 / (38 * rate); 255 * 1024 * 255 * 32 still fits in 32 bits.
    return ((controlRatio * 1024 * rateByte) * 32) / (38 * outputRate);
}

int32_t vibratoRate(uint8_t rateByte, int32_t outputRate) {
    return (38 * outputRate) / (rateByte * 64);
}

int32_t vibratoSweep(uint8_t sweepByte, int32_t stepPeriod, int32_t outputRate) {
    if (sweepByte == 0) return 0;
    return int32_t(stepPeriod * 38.0 * 65536.0 / (sweepByte * outputRate));
}
