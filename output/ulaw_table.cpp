#include <array>

#include "output/converters.h"

// The table is computed at compile time by a G.711 mu-law encoder working on 16-bit linear
// values: the 13-bit index v is scaled so that full scale (4096) meets the encoder's clipping
// level 32635, truncating toward zero so that both signs see the same magnitudes.

namespace {

constexpr int32_t ClipLevel = 32635;
constexpr int32_t Bias = 0x84;

constexpr uint8_t encodeULaw(int32_t linear) {
    uint8_t mask = 0xFF;
    int32_t magnitude = linear;
    if (linear < 0) {
        mask = 0x7F;
        magnitude = -linear;
    }
    magnitude = (magnitude > ClipLevel ? ClipLevel : magnitude) + Bias;
    // Segment: position of the highest set bit above bit 7 (0..7).
    int32_t segment = 0;
    while (segment < 7 && magnitude >= (0x100 << segment)) ++segment;
    int32_t step = (magnitude >> (segment + 3)) & 0x0F;
    return uint8_t(((segment << 4) | step) ^ mask);
}

constexpr std::array<uint8_t, 8192> buildTable() {
    std::array<uint8_t, 8192> table{};
    for (int32_t v = -4096; v < 4096; ++v) table[v + 4096] = encodeULaw(v * ClipLevel / 4096);
    return table;
}

constexpr std::array<uint8_t, 8192> table = buildTable();

}  // namespace

const uint8_t* const ulawTable = table.data();
