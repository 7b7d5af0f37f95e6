// The pitch and level tables: the documented examples, and every entry against its formula
// evaluated in extended precision.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/synth/voice_state.h"

TEST(PitchTables, DocumentedExamples) {
    EXPECT_EQ(noteFrequencies[0], 8176);
    EXPECT_EQ(noteFrequencies[60], 261626);
    EXPECT_EQ(noteFrequencies[69], 440000);
    EXPECT_EQ(noteFrequencies[127], 12543854);
    EXPECT_EQ(pitchFineFactors[0], 1.0f);
    EXPECT_FLOAT_EQ(pitchFineFactors[1], 1.0002257f);
    EXPECT_FLOAT_EQ(pitchFineFactors[255], 1.0592241f);
    EXPECT_EQ(pitchSemitoneFactors[12], 2.0f);
    EXPECT_FLOAT_EQ(pitchSemitoneFactors[127], 1534.2665f);
    EXPECT_EQ(levelCurve[0], 0.015625f);
    EXPECT_FLOAT_EQ(levelCurve[64], 0.1270635f);
    EXPECT_EQ(levelCurve[127], 1.0f);
}

// Each entry must equal its formula evaluated in long double and rounded only once, so a table
// built by repeated multiplication, with its accumulated error, would fail here.
TEST(PitchTables, EveryEntryIsItsFormulaRoundedOnce) {
    for (int i = 0; i < 128; ++i) {
        // Note 69 is the reference at 440000 and each semitone multiplies by 2^(1/12); lround
        // rounds halves away from zero.
        EXPECT_EQ(noteFrequencies[i], std::lround(440000.0L * std::exp2((i - 69) / 12.0L))) << i;
        EXPECT_EQ(pitchSemitoneFactors[i], float(std::exp2(i / 12.0L))) << i;
        // The curve spans six octaves: index 0 gives 2^-6 = 0.015625 and index 127 gives exactly
        // 1.
        EXPECT_EQ(levelCurve[i], float(std::exp2(6.0L * (i - 127) / 127.0L))) << i;
    }
    // 3072 steps per octave is 256 per semitone, so entry 255 stays just under one semitone up.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(pitchFineFactors[i], float(std::exp2(i / 3072.0L))) << i;
}
