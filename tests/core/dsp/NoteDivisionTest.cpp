/*
 * Checks note-division lengths in milliseconds and their labels. Index 0 is 2000 ms at 120 BPM.
 * After it come groups of three (straight, triplet, dotted), each group half as long as the one
 * before, so at 120 BPM the quarter (index 4) is 500 ms, its triplet 333.33 and its dotted 750.
 * Results are capped at 2000 ms and floored at 1 ms. A tempo of zero or below falls back to 120
 * BPM, and indices outside 0 to 15 are clamped.
 */
#include "core/dsp/NoteDivision.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
// One expected length: division index, tempo in BPM, and milliseconds to match within 0.01.
struct DivisionCase
{
    int index;
    double bpm;
    float expectedMs;
};

class NoteDivisionLength : public testing::TestWithParam<DivisionCase>
{
};

TEST_P (NoteDivisionLength, MatchesTheBeatTable)
{
    const auto c = GetParam();
    EXPECT_NEAR (NoteDivision::getNoteDivisionMs (c.index, c.bpm), c.expectedMs, 0.01f)
        << "index " << c.index << " at " << c.bpm << " BPM";
}

INSTANTIATE_TEST_SUITE_P (AllDivisionsAt120,
                          NoteDivisionLength,
                          testing::Values (DivisionCase { 0, 120.0, 2000.0f },
                                           DivisionCase { 1, 120.0, 1000.0f },
                                           DivisionCase { 2, 120.0, 666.67f },
                                           DivisionCase { 3, 120.0, 1500.0f },
                                           DivisionCase { 4, 120.0, 500.0f },
                                           DivisionCase { 5, 120.0, 333.33f },
                                           DivisionCase { 6, 120.0, 750.0f },
                                           DivisionCase { 7, 120.0, 250.0f },
                                           DivisionCase { 8, 120.0, 166.67f },
                                           DivisionCase { 9, 120.0, 375.0f },
                                           DivisionCase { 10, 120.0, 125.0f },
                                           DivisionCase { 11, 120.0, 83.33f },
                                           DivisionCase { 12, 120.0, 187.5f },
                                           DivisionCase { 13, 120.0, 62.5f },
                                           DivisionCase { 14, 120.0, 41.67f },
                                           DivisionCase { 15, 120.0, 93.75f }));

// At 300 BPM a quarter is 200 ms, so the 1/32 triplet (index 14) is 200 / 8 x 2/3 = 16.67 ms. At
// 999 BPM the straight 1/32 (index 13) is 60000 / 999 / 8, about 7.51 ms.
INSTANTIATE_TEST_SUITE_P (TempoAndLimits,
                          NoteDivisionLength,
                          testing::Values (DivisionCase { 0, 60.0, 2000.0f }, // 4000 ms capped
                                           DivisionCase { 14, 300.0, 16.67f },
                                           DivisionCase { 4, 0.0, 500.0f }, // no tempo: 120 BPM
                                           DivisionCase { 4, -90.0, 500.0f },
                                           DivisionCase { 13, 999.0, 7.51f },
                                           DivisionCase { 14, 100000.0, 1.0f }, // floor of 1 ms
                                           DivisionCase { -3, 120.0, 2000.0f }, // index clamped to 0
                                           DivisionCase { 99, 120.0, 93.75f })); // index clamped to 15

// Exact equality pins the triplet factor to that float constant rather than a double-precision
// 2/3.
TEST (NoteDivisionLength, TripletUsesTheSinglePrecisionFactor)
{
    // 500 ms x 0.6666667f, not 500 x 2/3 in double precision.
    EXPECT_EQ (NoteDivision::getNoteDivisionMs (5, 120.0), 500.0f * 0.6666667f);
}

TEST (NoteDivisionLabels, FollowStraightTripletDottedPattern)
{
    EXPECT_STREQ (NoteDivision::labels[4], "1/4");
    EXPECT_STREQ (NoteDivision::labels[15], "1/32.");
    // Index 0 stands outside the pattern. From index 1, (i - 1) % 3 gives 0 for straight, 1 for a
    // triplet ending in T and 2 for a dotted label ending in a dot.
    for (int i = 1; i < NoteDivision::count; ++i)
    {
        const juce::String label (NoteDivision::labels[(size_t) i]);
        const int kind = (i - 1) % 3;
        EXPECT_EQ (label.endsWith ("T"), kind == 1) << label;
        EXPECT_EQ (label.endsWith ("."), kind == 2) << label;
    }
}
} // namespace
