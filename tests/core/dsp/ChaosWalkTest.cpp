/*
 * Tests ChaosWalk, a random walk of delay offset in samples, then its effect inside EchoEngine. A
 * walk is used as prepare, optionally setSeed, then for each block stepBlock, a run of nextOffset
 * calls and endBlock. getWalk reads the walk's current target and getOffset the value that glides
 * toward it sample by sample. The engine tests compare whole renders of two fresh engines to tell
 * whether the walk moved the echoes.
 */
#include "core/dsp/ChaosWalk.h"
#include "AudioTestHelpers.h"
#include "core/dsp/EchoEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One row of the bound test: bound is the expected boundFor result in samples, and step is the
// largest move one stepBlock may make, a tenth of the bound in every row but the tiny one.
struct BoundCase
{
    float amount;
    int mode;
    float bound;
    float step;
};

TEST (ChaosWalk, StaysWithinItsBoundAndStepsAtMostOneStep)
{
    // At full amount mode 1's bound is five times mode 0's (1102.5 against 220.5 samples), and the
    // fourth row shows the bound scaling with amount, half of 1102.5. The third row floors the
    // step at one sample although its bound is only 0.2205.
    const BoundCase cases[] = {
        { 1.0f, 1, 1102.5f, 110.25f }, // "Obsession": 25 ms at 44.1 kHz
        { 1.0f, 0, 220.5f, 22.05f }, // "Charm": 5 ms
        { 0.001f, 0, 0.2205f, 1.0f }, // never less than one sample a step
        { 0.5f, 1, 551.25f, 55.125f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amount << " mode " << c.mode);
        ChaosWalk walk;
        walk.prepare (44100.0);
        walk.setSeed (42);
        EXPECT_NEAR (walk.boundFor (c.amount, c.mode), c.bound, c.bound * 1.0e-5f);

        float previous = 0.0f, largest = 0.0f, largestStep = 0.0f;
        int onEdge = 0;
        for (int i = 0; i < 20000; ++i)
        {
            walk.stepBlock (c.amount, c.mode);
            const float w = walk.getWalk();
            // The small tolerance allows for float rounding at the edge; ASSERT ends the row at
            // the first escape instead of reporting up to 20000 failures.
            ASSERT_LE (std::abs (w), c.bound * (1.0f + 1.0e-6f));
            largest = std::max (largest, std::abs (w));
            largestStep = std::max (largestStep, std::abs (w - previous));
            onEdge += std::abs (w) >= c.bound * 0.9999f ? 1 : 0;
            previous = w;
        }
        EXPECT_LE (largestStep, c.step * 1.0001f);
        EXPECT_GT (largest, c.bound * 0.9f); // it does explore its range
        // Only the 0.001 row has a step larger than its bound: a one-sample move from any point
        // inside ±0.2205 overshoots, so most steps are expected to land on an edge.
        if (c.step > c.bound)
        {
            EXPECT_GT (onEdge, 10000); // tiny bounds: most steps end on an edge
        }
    }
}

// After 50 full steps and 0.1 s of gliding the offset is nonzero. An amount of 0.0001 then pins
// the walk at exactly 0, and over 4410 samples (0.1 s at 44.1 kHz) the offset falls to e^-1 of its
// start, a decay with a 0.1 s time constant.
TEST (ChaosWalk, AmountAtThresholdHoldsTheWalkAtZeroAndTheOffsetDecays)
{
    ChaosWalk walk;
    walk.prepare (44100.0);
    for (int i = 0; i < 50; ++i)
        walk.stepBlock (1.0f, 1);
    for (int i = 0; i < 4410; ++i)
        walk.nextOffset();
    ASSERT_NE (walk.getOffset(), 0.0f);

    walk.stepBlock (0.0001f, 1);
    EXPECT_EQ (walk.getWalk(), 0.0f);
    const float start = walk.getOffset();
    for (int i = 0; i < 4410; ++i)
        walk.nextOffset();
    EXPECT_NEAR (walk.getOffset() / start, std::exp (-1.0f), 0.01f);
}

// At 48 kHz the same 0.1 s is 4800 samples, so after one jump the offset should reach 1 - e^-1,
// about 0.632, of the walk's value.
TEST (ChaosWalk, OffsetReachesAbout63PercentOfAJumpAfterOneTimeConstant)
{
    ChaosWalk walk;
    walk.prepare (48000.0);
    walk.setSeed (7);
    walk.stepBlock (1.0f, 1);
    const float target = walk.getWalk();
    ASSERT_NE (target, 0.0f);

    for (int i = 0; i < 4800; ++i) // 0.1 s
        walk.nextOffset();
    EXPECT_NEAR (walk.getOffset() / target, 1.0f - std::exp (-1.0f), 0.005f);
}

// With amount 0 the offset only ever takes negligible values, and endBlock must leave it at
// exactly 0.0f.
TEST (ChaosWalk, EndOfBlockClearsNonFiniteAndNegligibleOffsets)
{
    ChaosWalk walk;
    walk.prepare (44100.0);
    walk.stepBlock (0.0f, 0);
    for (int i = 0; i < 10; ++i)
        walk.nextOffset();
    walk.endBlock();
    EXPECT_EQ (walk.getOffset(), 0.0f);
}

// No setSeed here: two instances prepared back to back must still draw different walks in more
// than 90 of 100 steps.
TEST (ChaosWalk, InstancesPreparedTogetherWanderDifferently)
{
    ChaosWalk a, b;
    a.prepare (44100.0);
    b.prepare (44100.0);
    int differences = 0;
    for (int i = 0; i < 100; ++i)
    {
        a.stepBlock (1.0f, 1);
        b.stepBlock (1.0f, 1);
        differences += a.getWalk() != b.getWalk() ? 1 : 0;
    }
    EXPECT_GT (differences, 90);
}

TEST (ChaosInEngine, ZeroAmountSoundsExactlyLikeNoChaos)
{
    EngineControls controls;
    controls.syncEnabled = false;
    controls.delayTimeMs = 50.0f;
    controls.feedback = 0.6f;
    controls.chaosAmount = 0.0f;

    auto render = [&] (int mode)
    {
        EchoEngine engine;
        engine.prepare (44100.0, controls);
        auto c = controls;
        c.chaosMode = mode;
        return TestHelpers::processInBlocks (
            TestHelpers::noise (2, 30000), 333, [&] (auto& b) { engine.process (b, c); });
    };

    // Two instances with independent random seeds: identical only if the
    // walk really is held at zero.
    EXPECT_TRUE (TestHelpers::identical (render (0), render (1)));
}

// Two engines with unseeded walks render the same input; differing outputs and a nonzero offset
// show the walk reaches the delay taps.
TEST (ChaosInEngine, MovesTheEchoesInTime)
{
    EngineControls controls;
    controls.syncEnabled = false;
    controls.delayTimeMs = 50.0f;
    controls.feedback = 0.5f;
    controls.chaosAmount = 1.0f;
    controls.chaosMode = 1;

    EchoEngine a, b;
    a.prepare (44100.0, controls);
    b.prepare (44100.0, controls);
    const auto input = TestHelpers::noise (2, 44100);
    auto outA = TestHelpers::processInBlocks (input, 256, [&] (auto& blk) { a.process (blk, controls); });
    auto outB = TestHelpers::processInBlocks (input, 256, [&] (auto& blk) { b.process (blk, controls); });
    EXPECT_FALSE (TestHelpers::identical (outA, outB));
    EXPECT_NE (a.getChaos().getOffset(), 0.0f);
}
} // namespace
