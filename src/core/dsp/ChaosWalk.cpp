#include "ChaosWalk.h"

#include <algorithm>
#include <cmath>

ChaosWalk::ChaosWalk() { chaosRandom.setSeedRandomly(); }

void ChaosWalk::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // A fresh seed per preparation keeps instances that start together
    // from wandering in step.
    chaosRandom.setSeedRandomly();
    chaosWalk = 0.0f;
    chaosOffset = 0.0f;
    // The smoothing depends on the rate alone, so the walk's steps leave it
    // as it is set here.
    chaosSmoothingSeconds = 0.1f;
    chaosSmoothingCoeff = std::exp (-1.0f / (static_cast<float> (sampleRate) * chaosSmoothingSeconds));
    chaosSmoothingGain = 1.0f - chaosSmoothingCoeff;
}

float ChaosWalk::boundFor (float amount, int mode) const noexcept
{
    const float depthSeconds = amount * modeScale (mode) * 0.5f;
    return depthSeconds * static_cast<float> (sampleRate);
}

void ChaosWalk::stepBlock (float amount, int mode)
{
    if (amount <= amountThreshold)
    {
        chaosWalk = 0.0f;
        return;
    }

    const auto sr = static_cast<float> (sampleRate);
    const float depthSeconds = amount * modeScale (mode) * 0.5f;
    const float step = std::max (1.0f, 0.1f * depthSeconds * sr);
    const float bound = depthSeconds * sr;
    const float r = chaosRandom.nextFloat();

    chaosWalk = std::clamp (chaosWalk + (2.0f * r - 1.0f) * step, -bound, bound);
}

void ChaosWalk::endBlock() noexcept
{
    if (! std::isfinite (chaosOffset) || std::abs (chaosOffset) < 1.0e-20f)
        chaosOffset = 0.0f;
}
