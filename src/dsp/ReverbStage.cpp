/*
 * Sets up the two library plate reverbs and keeps their parameters current. prepare must run
 * first: it tunes both reverbs, gives them one starting set and clears them. updateParameters then
 * passes a set from mapParameters only to a reverb whose last set differs from it.
 */
#include "ReverbStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

    // Both reverbs start from identical sets, so one updateParameters call keeps them in step.
    dryReverbParams = wetReverbParams;
    dryReverb.setParameters (dryReverbParams);
    dryReverb.reset();

    // The hold counts host-rate samples, not plate-rate ones.
    const auto hold = static_cast<int> (std::ceil (tailHoldSeconds * sampleRate));
    wetTail = { false, 0, hold, 0, true };
    dryTail = { false, 0, hold, 0, true };
    windowPosition = 0;
}

juce::Reverb::Parameters ReverbStage::mapParameters (float decaySeconds, float tone, float width) noexcept
{
    juce::Reverb::Parameters p;
    // A 2.55 s decay maps to (2.55 - 0.1) / 4.9 = 0.5, and 5 s gives 1.0, which is clamped to
    // 0.98.
    p.roomSize = std::clamp ((decaySeconds - 0.1f) / 4.9f, 0.1f, 0.98f);
    p.damping = std::clamp (1.0f - tone, 0.0f, 1.0f);
    // Fully wet, because the caller does the blending with rm.
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = std::clamp (width, 0.0f, 1.0f);
    p.freezeMode = 0.0f;
    return p;
}

bool ReverbStage::sameBits (const juce::Reverb::Parameters& a, const juce::Reverb::Parameters& b) noexcept
{
    // The sets are compared byte by byte, so -0.0 and 0.0 count as different and a NaN counts as
    // equal to the same NaN.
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
