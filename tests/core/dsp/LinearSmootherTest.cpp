/*
 * Checks the linear smoother: the ramp length comes from rate times seconds or from a plain step
 * count, the value lands exactly on the target at the last step, a nearly equal target keeps the
 * running ramp, reset finishes any ramp at its target, and a zero-length ramp jumps at once.
 */
#include "core/dsp/LinearSmoother.h"

#include <gtest/gtest.h>

namespace
{
TEST (LinearSmoother, RampsLinearlyAndLandsExactlyOnTarget)
{
    LinearSmoother s;
    s.reset (44100.0, 0.1);
    // 44100 Hz times 0.1 s gives 4410 steps.
    EXPECT_EQ (s.getRampLengthInSteps(), 4410);

    s.setCurrentAndTargetValue (100.0f);
    s.setTargetValue (541.0f);
    EXPECT_EQ (s.getRemainingSteps(), 4410);

    float v = 0.0f;
    // 441 spread over 4410 steps is 0.1 per step, so one step short of the end the value is about
    // 540.9.
    for (int i = 0; i < 4409; ++i)
        v = s.getNextValue();
    EXPECT_NEAR (v, 541.0f - 0.1f, 0.2f);
    EXPECT_TRUE (s.isSmoothing());
    EXPECT_EQ (s.getNextValue(), 541.0f);
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (s.getNextValue(), 541.0f);
}

TEST (LinearSmoother, NearlyEqualTargetsDoNotRestartTheRamp)
{
    LinearSmoother s;
    s.reset (100);
    s.setCurrentAndTargetValue (0.0f);
    s.setTargetValue (20000.0f);
    for (int i = 0; i < 50; ++i)
        s.getNextValue();

    // Within float epsilon relative to the magnitude: ignored.
    s.setTargetValue (20000.0f + 0.001f);
    EXPECT_EQ (s.getRemainingSteps(), 50);

    // A real change restarts the full ramp from where the value is now.
    const float now = s.getCurrentValue();
    s.setTargetValue (10000.0f);
    // The first step of the restarted ramp covers one hundredth of the remaining distance.
    EXPECT_EQ (s.getRemainingSteps(), 100);
    EXPECT_NEAR (s.getNextValue(), now + (10000.0f - now) / 100.0f, 0.01f);
}

TEST (LinearSmoother, ResetEndsTheRampAtItsTarget)
{
    LinearSmoother s;
    s.reset (10);
    s.setCurrentAndTargetValue (1.0f);
    s.setTargetValue (11.0f);
    s.getNextValue();
    s.reset (20);
    EXPECT_EQ (s.getCurrentValue(), 11.0f);
    EXPECT_FALSE (s.isSmoothing());
}

TEST (LinearSmoother, ZeroLengthJumps)
{
    LinearSmoother s;
    s.reset (0);
    s.setTargetValue (5.0f);
    EXPECT_EQ (s.getCurrentValue(), 5.0f);
    EXPECT_EQ (s.getNextValue(), 5.0f);
}
} // namespace
