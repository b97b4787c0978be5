#include "ReverbStage.h"

#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

void ReverbStage::prepare (double sampleRate)
{
    // The library tunes its delay lines for 44.1 kHz until told otherwise;
    // without this a project would sound smaller at higher host rates.
    const double plateRate = std::max (sampleRate, lowestPlateRate);
    wetReverb.setSampleRate (plateRate);
    dryReverb.setSampleRate (plateRate);

    wetReverbParams.roomSize = 0.65f;
    wetReverbParams.damping = 0.3f;
    wetReverbParams.width = 0.9f;
    wetReverbParams.freezeMode = 0.0f;
    wetReverb.setParameters (wetReverbParams);
    wetReverb.reset();

    dryReverbParams = wetReverbParams;
    dryReverb.setParameters (dryReverbParams);
    dryReverb.reset();

    // Counted in 64 bits and capped: the engine hands on only rates it
    // supports, but the stage stands on its own.
    const auto hold = static_cast<int> (
        std::min<double> (std::ceil (tailHoldSeconds * sampleRate), std::numeric_limits<int>::max() / 2));
    wetTail = { false, 0, hold, 0, true };
    dryTail = { false, 0, hold, 0, true };
    windowPosition = 0;
}

juce::Reverb::Parameters ReverbStage::mapParameters (float decaySeconds, float tone, float width) noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = std::clamp ((decaySeconds - 0.1f) / 4.9f, 0.1f, 0.98f);
    p.damping = std::clamp (1.0f - tone, 0.0f, 1.0f);
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = std::clamp (width, 0.0f, 1.0f);
    p.freezeMode = 0.0f;
    return p;
}

bool ReverbStage::sameBits (const juce::Reverb::Parameters& a, const juce::Reverb::Parameters& b) noexcept
{
    return std::memcmp (&a, &b, sizeof (juce::Reverb::Parameters)) == 0;
}

void ReverbStage::updateParameters (const juce::Reverb::Parameters& p) noexcept
{
    if (! sameBits (p, wetReverbParams))
    {
        wetReverbParams = p;
        wetReverb.setParameters (p);
    }

    if (! sameBits (p, dryReverbParams))
    {
        dryReverbParams = p;
        dryReverb.setParameters (p);
    }
}

namespace ReverbStageKernels
{
/** Copies a stereo stretch and tells whether every sample of it is a zero
    (of either sign), in the same pass. */
MORVANE_VECTOR_CLONES
bool copyOf (const float* left, const float* right, float* leftCopy, float* rightCopy, int numSamples) noexcept
{
    std::uint32_t bits = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        leftCopy[i] = left[i];
        rightCopy[i] = right[i];
        std::uint32_t l, r;
        std::memcpy (&l, left + i, sizeof l);
        std::memcpy (&r, right + i, sizeof r);
        bits |= (l | r) << 1; // the sign bit shifted out: -0 is silent too
    }

    return bits == 0;
}

/** echo = (1 - rm) x echo + rm x plate, on both channels. */
MORVANE_VECTOR_CLONES
void blend (float* __restrict echoL,
            float* __restrict echoR,
            const float* __restrict plateL,
            const float* __restrict plateR,
            float rm,
            int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        echoL[i] = (1.0f - rm) * echoL[i] + rm * plateL[i];
        echoR[i] = (1.0f - rm) * echoR[i] + rm * plateR[i];
    }
}

/** x = rm x x, on both channels. */
MORVANE_VECTOR_CLONES
void scale (float* __restrict left, float* __restrict right, float rm, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = rm * left[i];
        right[i] = rm * right[i];
    }
}
} // namespace ReverbStageKernels

void ReverbStage::process (const Activity& active,
                           float* echoL,
                           float* echoR,
                           const float* inL,
                           const float* inR,
                           int numSamples) noexcept
{
    jassert (numSamples <= maxRunLength);

    // The gate decides at the ends of its windows, which may fall inside
    // the run: the run is taken in pieces that end there.
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, gateWindow - windowPosition);

        if (active.wet)
        {
            const bool silent = ReverbStageKernels::copyOf (
                echoL + done, echoR + done, wetCopyL.data() + done, wetCopyR.data() + done, n);
            wetTail.process (wetReverb, wetCopyL.data() + done, wetCopyR.data() + done, n, silent);
        }

        if (active.dry)
        {
            const bool silent =
                ReverbStageKernels::copyOf (inL + done, inR + done, dryCopyL.data() + done, dryCopyR.data() + done, n);
            dryTail.process (dryReverb, dryCopyL.data() + done, dryCopyR.data() + done, n, silent);
        }

        done += n;
        windowPosition += n;

        if (windowPosition == gateWindow)
        {
            wetTail.decide (wetReverb);
            dryTail.decide (dryReverb);
            windowPosition = 0;
        }
    }

    if (active.wet)
        ReverbStageKernels::blend (echoL, echoR, wetCopyL.data(), wetCopyR.data(), active.mix, numSamples);

    if (active.dry)
        ReverbStageKernels::scale (dryCopyL.data(), dryCopyR.data(), active.mix, numSamples);
}
