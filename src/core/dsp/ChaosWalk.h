#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

/** A bounded random walk of the delay length, stepped once per block and
    smoothed per sample into an offset in samples. */
class ChaosWalk
{
public:
    ChaosWalk();

    /** Reseeds the walk and clears it for a new sample rate. */
    void prepare (double newSampleRate);

    /** One step of the walk; call once per block, before its samples. */
    void stepBlock (float amount, int mode);

    /** Advances the smoothing by one sample and returns the offset. */
    float nextOffset() noexcept
    {
        chaosOffset = chaosOffset * chaosSmoothingCoeff + chaosSmoothingGain * chaosWalk;
        return chaosOffset;
    }

    /** The per-sample smoothing as a value that a caller steps in its own
        loop, where it stays in registers: next() gives what nextOffset()
        would. Hand it back with endRun(). */
    struct Smoothing
    {
        float offset, coeff, input;

        float next() noexcept
        {
            offset = offset * coeff + input;
            return offset;
        }

        /** True when a step leaves the offset unchanged, bit for bit, as it
            then stays: chaos off, or settled on a walk that stopped moving. */
        bool isSettled() const noexcept
        {
            const float stepped = offset * coeff + input;
            return std::memcmp (&stepped, &offset, sizeof offset) == 0;
        }
    };

    Smoothing beginRun() const noexcept { return { chaosOffset, chaosSmoothingCoeff, chaosSmoothingGain * chaosWalk }; }

    void endRun (const Smoothing& smoothing) noexcept { chaosOffset = smoothing.offset; }

    /** Clears an offset that has become non-finite or negligibly small. */
    void endBlock() noexcept;

    /** How far the walk may go, in samples, for an amount and mode. */
    float boundFor (float amount, int mode) const noexcept;

    float getWalk() const noexcept { return chaosWalk; }
    float getOffset() const noexcept { return chaosOffset; }

    /** Fixes the random sequence; tests use it to make walks repeatable. */
    void setSeed (juce::int64 seed) { chaosRandom.setSeed (seed); }

    static constexpr float amountThreshold = 0.0001f;

private:
    static float modeScale (int mode) noexcept { return mode == 0 ? 0.01f : 0.05f; }

    double sampleRate = 44100.0;
    juce::Random chaosRandom;
    float chaosWalk = 0.0f;
    float chaosOffset = 0.0f;
    float chaosSmoothingSeconds = 0.1f;
    float chaosSmoothingCoeff = 0.0f;
    float chaosSmoothingGain = 1.0f;
};
