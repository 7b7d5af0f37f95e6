#include "output/converters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "output/output_mode.h"

namespace {

// Runs a converter over `input` in place and returns the bytes it produced.
std::vector<uint8_t> convert(SampleConverter converter, std::vector<int32_t> input,
                             int bytesPerSample) {
    converter(input.data(), int32_t(input.size()));
    std::vector<uint8_t> bytes(input.size() * bytesPerSample);
    std::memcpy(bytes.data(), input.data(), bytes.size());
    return bytes;
}

uint16_t littleEndian16(const std::vector<uint8_t>& bytes, size_t i) {
    return uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

constexpr int32_t Full = 1 << 28;

struct ConversionCase {
    int32_t mix;
    uint16_t signed16;  // as stored, least significant byte first
    uint16_t unsigned16;
    uint8_t signed8;
    uint8_t unsigned8;
    uint8_t ulaw;
};

// Shifts round toward minus infinity, so -1 lands one step below zero in every format; 2^28 is
// full scale and saturates.
const ConversionCase conversionCases[] = {
    {0, 0x0000, 0x8000, 0x00, 0x80, 0xFF},
    {-1, 0xFFFF, 0x7FFF, 0xFF, 0x7F, 0x7E},
    {Full - 1, 0x7FFF, 0xFFFF, 0x7F, 0xFF, 0x80},
    {Full, 0x7FFF, 0xFFFF, 0x7F, 0xFF, 0x80},
    {INT32_MAX, 0x7FFF, 0xFFFF, 0x7F, 0xFF, 0x80},
    {-Full, 0x8000, 0x0000, 0x80, 0x00, 0x00},
    {-Full - 1, 0x8000, 0x0000, 0x80, 0x00, 0x00},
    {INT32_MIN, 0x8000, 0x0000, 0x80, 0x00, 0x00},
    {8191, 0x0000, 0x8000, 0x00, 0x80, 0xFF},        // just below one 16-bit step
    {8192, 0x0001, 0x8001, 0x00, 0x80, 0xFF},        // one 16-bit step
    {-8193, 0xFFFE, 0x7FFE, 0xFF, 0x7F, 0x7E},
    {1 << 21, 0x0100, 0x8100, 0x01, 0x81, 0xE7},     // one 8-bit step; mu-law v = 32
    {31 << 16, 0x00F8, 0x80F8, 0x00, 0x80, 0xE8},    // mu-law v = 31
    {-31 * 65536, 0xFF08, 0x7F08, 0xFF, 0x7F, 0x68},  // mu-law v = -31
    {-65537, 0xFFF7, 0x7FF7, 0xFF, 0x7F, 0x7D},      // mu-law v = -2
};

TEST(Converters, EveryFormatOnTheScaleBoundaries) {
    std::vector<int32_t> mix;
    for (const auto& c : conversionCases) mix.push_back(c.mix);

    auto s16 = convert(toSigned16, mix, 2);
    auto u16 = convert(toUnsigned16, mix, 2);
    auto s16x = convert(toSigned16Swapped, mix, 2);
    auto u16x = convert(toUnsigned16Swapped, mix, 2);
    auto s8 = convert(toSigned8, mix, 1);
    auto u8 = convert(toUnsigned8, mix, 1);
    auto ulaw = convert(toULaw, mix, 1);
    for (size_t i = 0; i < mix.size(); ++i) {
        const auto& c = conversionCases[i];
        SCOPED_TRACE(testing::Message() << "mix value " << c.mix);
        EXPECT_EQ(littleEndian16(s16, i), c.signed16);
        EXPECT_EQ(littleEndian16(u16, i), c.unsigned16);
        // The swapped forms store the same samples high byte first.
        EXPECT_EQ(s16x[2 * i], c.signed16 >> 8);
        EXPECT_EQ(s16x[2 * i + 1], c.signed16 & 0xFF);
        EXPECT_EQ(u16x[2 * i], c.unsigned16 >> 8);
        EXPECT_EQ(u16x[2 * i + 1], c.unsigned16 & 0xFF);
        EXPECT_EQ(s8[i], c.signed8);
        EXPECT_EQ(u8[i], c.unsigned8);
        EXPECT_EQ(ulaw[i], c.ulaw);
    }
}

TEST(Converters, SwappedSigned16StoresTheHighByteFirst) {
    auto bytes = convert(toSigned16Swapped, {0x1234 * 8192, -2 * 8192}, 2);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x12, 0x34, 0xFF, 0xFE}));
    bytes = convert(toSigned16, {0x1234 * 8192}, 2);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x34, 0x12}));
}

// In place, a whole block: each sample must come from its own value even though the output
// overwrites values that come before it.
TEST(Converters, AWholeBlockConvertsInPlaceInOrder) {
    std::vector<int32_t> block(8192);
    for (size_t i = 0; i < block.size(); ++i) block[i] = (int32_t(i) - 4096) * 8192;
    auto bytes = convert(toSigned16, block, 2);
    for (size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(int16_t(littleEndian16(bytes, i)), int32_t(i) - 4096) << i;

    for (size_t i = 0; i < block.size(); ++i) block[i] = (int32_t(i % 256) - 128) << 21;
    bytes = convert(toUnsigned8, block, 1);
    for (size_t i = 0; i < block.size(); ++i) ASSERT_EQ(bytes[i], i % 256) << i;
}

// Every version the processor can run against the plain one, in place, for every count around
// the vector groups (so that each group's end and the values after it meet) and all the values
// at once: values on the clamping boundaries of every format, at every mu-law table position,
// and spread over the whole 32-bit range.
TEST(Converters, EveryVersionEqualsThePlainOne) {
    std::vector<int32_t> input;
    for (const auto& c : conversionCases) input.push_back(c.mix);
    // Every mu-law table position and the ones past it, at both ends of their range.
    for (int32_t v = -4100; v <= 4100; ++v) {
        input.push_back(v * 65536);
        input.push_back(v * 65536 + 65535);
    }
    uint32_t seed = 3;
    while (input.size() < 24576) {
        seed = seed * 1664525u + 1013904223u;
        // Alternately anywhere, and within about twice full scale.
        input.push_back(input.size() % 2 ? int32_t(seed) : int32_t(seed) >> 2);
    }
    struct Format {
        const char* name;
        SampleConverter ConverterVersion::*converter;
        int bytes;
    };
    const Format formats[] = {{"signed 16", &ConverterVersion::signed16, 2},
                              {"unsigned 16", &ConverterVersion::unsigned16, 2},
                              {"signed 16 swapped", &ConverterVersion::signed16Swapped, 2},
                              {"unsigned 16 swapped", &ConverterVersion::unsigned16Swapped, 2},
                              {"signed 8", &ConverterVersion::signed8, 1},
                              {"unsigned 8", &ConverterVersion::unsigned8, 1},
                              {"mu-law", &ConverterVersion::ulaw, 1},
                              {"float", &ConverterVersion::float32, 4}};
    std::vector<ConverterVersion> versions = converterVersions();
    ASSERT_STREQ(versions.front().name, "plain");
    std::vector<int32_t> counts;
    for (int32_t count = 0; count <= 40; ++count) counts.push_back(count);
    counts.push_back(int32_t(input.size()));
    for (const ConverterVersion& version : versions) {
        SCOPED_TRACE(version.name);
        for (const Format& format : formats) {
            for (int32_t count : counts) {
                for (size_t start : {size_t{0}, size_t{5}}) {
                    if (start + size_t(count) > input.size()) continue;
                    std::vector<int32_t> values(input.begin() + long(start),
                                                input.begin() + long(start) + count);
                    auto want = convert(versions.front().*format.converter, values, format.bytes);
                    auto got = convert(version.*format.converter, values, format.bytes);
                    ASSERT_EQ(got, want) << format.name << ", " << count << " values from "
                                         << start;
                }
            }
        }
    }
}

TEST(Converters, ChoosingByEncoding) {
    struct Choice {
        int32_t encoding;
        SampleConverter converter;
        int32_t bytes;
    };
    const Choice choices[] = {
        {Encoding16Bit | EncodingSigned, toSigned16, 2},
        {Encoding16Bit, toUnsigned16, 2},
        {Encoding16Bit | EncodingSigned | EncodingByteSwap, toSigned16Swapped, 2},
        {Encoding16Bit | EncodingByteSwap, toUnsigned16Swapped, 2},
        {Encoding16Bit | EncodingULaw | EncodingSigned, toSigned16, 2},  // 16-bit wins
        {EncodingSigned | EncodingMono, toSigned8, 1},
        {EncodingMono, toUnsigned8, 1},
        {EncodingULaw | EncodingSigned, toULaw, 1},
        {EncodingULaw | EncodingByteSwap, toULaw, 1},
    };
    for (const auto& choice : choices) {
        EXPECT_EQ(converterFor(choice.encoding), choice.converter) << choice.encoding;
        EXPECT_EQ(bytesPerValue(choice.encoding), choice.bytes) << choice.encoding;
    }
}

uint8_t ulawOf(int32_t v) { return ulawTable[v + 4096]; }

TEST(ULawTable, TellingRows) {
    const std::pair<int32_t, uint8_t> rows[] = {
        {0, 0xFF},     {1, 0xFE},     {15, 0xF0},     {31, 0xE8},     {-1, 0x7E},
        {-2, 0x7D},    {-31, 0x68},   {16, 0xEF},     {48, 0xDF},     {112, 0xCF},
        {241, 0xBF},   {498, 0xAF},   {1012, 0x9F},   {2040, 0x8F},   {-16, 0x6F},
        {-49, 0x5F},   {-113, 0x4F},  {-241, 0x3F},   {-498, 0x2F},   {-1013, 0x1F},
        {-2041, 0x0F},
    };
    for (const auto& [v, code] : rows) EXPECT_EQ(ulawOf(v), code) << "v = " << v;
    for (int32_t v = 3968; v <= 4095; ++v) EXPECT_EQ(ulawOf(v), 0x80) << "v = " << v;
    for (int32_t v = -4096; v <= -3969; ++v) EXPECT_EQ(ulawOf(v), 0x00) << "v = " << v;
}

// The positive rows above are the first values of their segments: the value before each one
// still has the previous segment's last code.
TEST(ULawTable, PositiveSegmentsStartWhereTheyShould) {
    const std::pair<int32_t, uint8_t> firsts[] = {{16, 0xEF},   {48, 0xDF},   {112, 0xCF},
                                                  {241, 0xBF},  {498, 0xAF},  {1012, 0x9F},
                                                  {2040, 0x8F}, {3968, 0x80}};
    for (const auto& [v, code] : firsts) EXPECT_EQ(ulawOf(v - 1), code + 1) << "v = " << v;
}

// Away from zero on either side the code (inverted as transmitted, sign in bit 7) moves one
// way only, never by more than one step from one value to the next.
TEST(ULawTable, CodesMoveByAtMostOneStepAwayFromZero) {
    for (int32_t v = 1; v <= 4095; ++v) {
        int32_t up = int32_t(ulawOf(v - 1)) - int32_t(ulawOf(v));
        int32_t down = int32_t(ulawOf(-v)) - int32_t(ulawOf(-v - 1));
        ASSERT_TRUE(up == 0 || up == 1) << "v = " << v;
        ASSERT_TRUE(down == 0 || down == 1) << "v = " << -v;
    }
    EXPECT_EQ(ulawOf(0) & 0x80, 0x80);
    EXPECT_EQ(ulawOf(-1) & 0x80, 0x00);
}

}  // namespace
