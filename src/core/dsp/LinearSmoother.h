#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

/** A linear ramp towards a target, stepped once per sample.

    Behaves like JUCE's linear SmoothedValue as of JUCE 8, including its
    tolerance when comparing a new target with the present one. JUCE 7
    compares exactly, so the engine carries its own copy to sound the same
    on either version. */
class LinearSmoother
{
public:
    /** Sets the ramp length for later targets and ends any ramp in progress
        by snapping the current value to the target. */
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        // Converting a step count beyond an int (or NaN) is undefined; no
        // ramp that long is ever heard, so it is capped.
        const double steps = std::floor (rampSeconds * sampleRate);
        reset (steps > 0.0 ? static_cast<int> (std::min (steps, static_cast<double> (std::numeric_limits<int>::max())))
                           : 0);
    }

    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        target = current = value;
        countdown = 0;
    }

    void setTargetValue (float newValue) noexcept
    {
        if (approximatelyEqual (newValue, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (newValue);
            return;
        }

        target = newValue;
        countdown = stepsToTarget;
        step = (target - current) / static_cast<float> (countdown);
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;

        if (countdown > 0)
            current += step;
        else
            current = target;

        return current;
    }

    /** The next `numValues` values, exactly as that many calls of
        getNextValue() would return them, kept in registers on the way. */
    void getNextValues (float* values, int numValues) noexcept
    {
        float value = current;
        int remaining = countdown;

        for (int i = 0; i < numValues; ++i)
        {
            if (remaining <= 0)
            {
                values[i] = target;
                continue;
            }

            --remaining;
            value = remaining > 0 ? value + step : target;
            values[i] = value;
        }

        current = value;
        countdown = remaining;
    }

    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    int getRemainingSteps() const noexcept { return countdown; }
    int getRampLengthInSteps() const noexcept { return stepsToTarget; }
    bool isSmoothing() const noexcept { return countdown > 0; }

private:
    static bool approximatelyEqual (float a, float b) noexcept
    {
        const float diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min()
               || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};
