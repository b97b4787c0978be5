/*
 * Runs a stereo echo on one circular delay line per channel, written once per sample and read at
 * two fractional positions. The feedback tap goes through a cross-mix and a two-pole low-pass,
 * then back into the line. The output tap goes through its own filter states, then width,
 * crossfeed, the reverb stage, trim and limiter. Both taps share a smoothed delay length plus a
 * slow two-sine drift, and the chaos offset moves the output tap fully and the feedback tap by a
 * quarter. prepare must run first: it sizes the line and sets the sample rate that the filter,
 * drift and smoothing depend on.
 */
#include "EchoEngine.h"

#include "NoteDivision.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** Filter states that are tiny, infinite or NaN become 0, so a bad value
    clears itself within one step instead of circulating in the loop. */
inline float flushed (float x) noexcept
{
    // 1e-25 and infinity both become 0 while 1e-19 passes; NaN fails both comparisons and becomes
    // 0 too.
    const float magnitude = std::abs (x);
    return (magnitude >= 1.0e-20f && magnitude <= std::numeric_limits<float>::max()) ? x : 0.0f;
}

inline float nonFiniteToZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

inline float readTap (const float* samples, int writeIndex, float delay, int length) noexcept
{
    // Wraps writeIndex minus delay into [0, length): with length 88201, writeIndex 10 and delay
    // 100.5, p is 88110.5, so the tap reads midway between samples 88110 and 88111.
    auto p = static_cast<float> (writeIndex) - delay;
    const auto n = static_cast<float> (length);
    while (p < 0.0f)
        p += n;
    if (p >= n)
        p = std::fmod (p, n);

    const int i0 = static_cast<int> (p);
    int i1 = i0 + 1;
    // The neighbour of the last sample is index 0, so interpolation across the buffer's seam reads
    // its start.
    if (i1 >= length)
        i1 = 0;
    const float f = p - static_cast<float> (i0);
    return samples[i0] + f * (samples[i1] - samples[i0]);
}

constexpr double twoPi = juce::MathConstants<double>::twoPi;
} // namespace

void EchoEngine::prepare (double newSampleRate, int numInputChannels, const EngineControls& controls)
{
    sampleRate = newSampleRate;
    // At 48000 Hz this is 96000 samples; the line holds 96001 and delays are clamped to 95998.
    maxDelaySamples = static_cast<int> (std::ceil (2.0 * sampleRate));

    // At least two channels, because process always reads and writes line channels 0 and 1, even
    // for mono input; clear() zeroes the line, since this setSize neither keeps nor clears old
    // contents.
    delayBuffer.setSize (std::max (2, numInputChannels), maxDelaySamples + 1, false, false, true);
    delayBuffer.clear();

    writeIndex = 0;
    lfoRateHz = { 0.5, 2.0 };
    lfoDepthSeconds = { 0.002f, 0.0005f };
    lfoPhase = { 0.0, 0.0 };
    for (size_t k = 0; k < 2; ++k)
        lfoPhaseIncrement[k] = twoPi * lfoRateHz[k] / sampleRate;

    reverbs.prepare (sampleRate);

    updateToneFilter (controls.delayTone);
    // Only the output first-stage states are zeroed here; the feedback first-stage states keep
    // their values, clamped by updateToneFilter, and every second-stage state is zeroed next.
    lpState1[2] = lpState1[3] = 0.0f;
    lpState2 = {};

    chaos.prepare (sampleRate);

    delaySmoother.reset (sampleRate, 0.1);
    const float freeLength = static_cast<float> (sampleRate) * (controls.delayTimeMs * 0.001f);
    // The start value is the free-running length even when sync is on, so a synced first block
    // begins away from its target.
    delaySmoother.setCurrentAndTargetValue (std::clamp (freeLength, 1.0f, static_cast<float> (maxDelaySamples - 2)));
    lastSyncEnabled = controls.syncEnabled;
}

void EchoEngine::updateToneFilter (float toneControl) noexcept
{
    const float t = std::clamp (toneControl, 0.0f, 1.0f);
    // Cutoff runs from 1000 Hz at tone 0 to 14000 Hz at tone 1; at 1000 Hz and 44100 Hz the pole
    // is about 0.867, and a gain of 1 - pole gives unity gain at DC.
    const float cutoffHz = 1000.0f * std::pow (14.0f, t);
    tonePole = std::exp (-juce::MathConstants<float>::twoPi * cutoffHz / static_cast<float> (sampleRate));
    toneGain = 1.0f - tonePole;
    lpState1[0] = std::clamp (lpState1[0], -1.0f, 1.0f);
    lpState1[1] = std::clamp (lpState1[1], -1.0f, 1.0f);
}

float EchoEngine::delayTargetSamples (const EngineControls& controls) const noexcept
{
    const float ms = controls.syncEnabled ? NoteDivision::getNoteDivisionMs (controls.noteDivision, controls.bpm)
                                          : controls.delayTimeMs;
    const float target = static_cast<float> (sampleRate) * (ms * 0.001f);
    // Sync off, 500 ms at 48000 Hz gives 24000 samples; 2500 ms would give 120000 and is clamped
    // to 95998.
    return std::clamp (target, 1.0f, static_cast<float> (maxDelaySamples - 2));
}

void EchoEngine::process (juce::AudioBuffer<float>& buffer, const EngineControls& controls) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Delay target, and a longer glide whenever the sync state flips.
    const float target = delayTargetSamples (controls);
    // The 0.16 s ramp set here stays for later blocks, since only prepare sets 0.1 s again.
    if (controls.syncEnabled != lastSyncEnabled)
    {
        delaySmoother.reset (sampleRate, 0.16);
        lastSyncEnabled = controls.syncEnabled;
    }
    delaySmoother.setTargetValue (target);

    const float fb = std::clamp (controls.feedback, 0.0f, 0.94f);
    const float w = std::clamp (controls.widthPercent / 100.0f, 0.0f, 1.0f);
    const float cf = std::clamp (controls.crossfeedPercent / 100.0f, 0.0f, 1.0f);
    const float mix = std::clamp (controls.mix, 0.0f, 1.0f);
    updateToneFilter (controls.delayTone);

    chaos.stepBlock (controls.chaosAmount, controls.chaosMode);

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    // With no channels the block returns here, after the smoother target and the chaos step are
    // already set.
    if (numChannels < 1)
        return;

    float* outLeft = buffer.getWritePointer (0);
    // A mono buffer feeds its one input to both sides and receives the average of both outputs.
    float* outRight = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    float* lineLeft = delayBuffer.getWritePointer (0);
    float* lineRight = delayBuffer.getWritePointer (1);
    const int lineLength = maxDelaySamples + 1;
    const float minDelay = 1.0f;
    const auto maxDelay = static_cast<float> (maxDelaySamples - 2);
    const auto sr = static_cast<float> (sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        const float d = std::clamp (delaySmoother.getNextValue(), minDelay, maxDelay);

        const float drift = std::sin (static_cast<float> (lfoPhase[0])) * lfoDepthSeconds[0]
                            + std::sin (static_cast<float> (lfoPhase[1])) * lfoDepthSeconds[1];
        // Drift peaks at 0.0025 s, about 110 samples at 44100 Hz, and is added before the clamps
        // that keep both taps inside [1, maxDelaySamples - 2].
        const float base = sr * drift + d;

        const float c = chaos.nextOffset();

        // Tap A feeds the loop and takes a quarter of the chaos offset; tap B feeds the output and
        // takes all of it.
        const float delayA = std::clamp (base + 0.25f * c, minDelay, maxDelay);
        const float delayB = std::clamp (base + c, minDelay, maxDelay);

        const float aL = readTap (lineLeft, writeIndex, delayA, lineLength);
        const float aR = readTap (lineRight, writeIndex, delayA, lineLength);
        const float bL = readTap (lineLeft, writeIndex, delayB, lineLength);
        const float bR = readTap (lineRight, writeIndex, delayB, lineLength);

        // Non-finite input is zeroed before it can reach the line or the filters.
        const float inL = nonFiniteToZero (outLeft[i]);
        const float inR = outRight != nullptr ? nonFiniteToZero (outRight[i]) : inL;

        // Feedback path: cross-mix, two-pole tone filter, soft-clipped write.
        const float xL = (1.0f - w) * aL + w * aR;
        const float xR = (1.0f - w) * aR + w * aL;
        lpState1[0] = flushed (toneGain * xL + tonePole * lpState1[0]);
        lpState1[1] = flushed (toneGain * xR + tonePole * lpState1[1]);
        lpState2[0] = flushed (toneGain * lpState1[0] + tonePole * lpState2[0]);
        lpState2[1] = flushed (toneGain * lpState1[1] + tonePole * lpState2[1]);

        const float vL = fb * lpState2[0] + inL;
        const float vR = fb * lpState2[1] + inR;
        // v / (1 + |v|) keeps each written sample inside (-1, 1): v = 1 writes 0.5, v = 3 writes
        // 0.75.
        lineLeft[writeIndex] = vL / (1.0f + std::abs (vL));
        lineRight[writeIndex] = vR / (1.0f + std::abs (vR));

        // Output path: cross-mix, tone filter, width and crossfeed.
        const float yL = (1.0f - w) * bL + w * bR;
        const float yR = (1.0f - w) * bR + w * bL;
        lpState1[2] = flushed (toneGain * yL + tonePole * lpState1[2]);
        lpState1[3] = flushed (toneGain * yR + tonePole * lpState1[3]);
        lpState2[2] = flushed (toneGain * lpState1[2] + tonePole * lpState2[2]);
        lpState2[3] = flushed (toneGain * lpState1[3] + tonePole * lpState2[3]);
        const float zL = lpState2[2];
        const float zR = lpState2[3];

        const float mid = (zL + zR) * 0.5f;
        // w 0 makes both channels the mid signal; w 1 restores zL and zR unchanged.
        const float side = (zL - zR) * 0.5f * w;
        const float wideL = mid + side;
        const float wideR = mid - side;
        // cf 0.5 gives both channels the average; cf 1 swaps them.
        float wetL = (1.0f - cf) * wideL + cf * wideR;
        float wetR = (1.0f - cf) * wideR + cf * wideL;

        // Parameters are mapped and passed every sample, so a reverb control change applies from
        // the next sample.
        reverbs.updateParameters (
            ReverbStage::mapParameters (controls.reverbDecay, controls.reverbTone, controls.reverbWidth));
        float dryRevL = 0.0f, dryRevR = 0.0f;
        reverbs.process (
            controls.reverbOn, controls.reverbOnDry, controls.reverbMix, wetL, wetR, inL, inR, dryRevL, dryRevR);

        // The feedback filters take a second step per sample; these states
        // are what the next sample's feedback starts from.
        lpState1[0] = flushed (toneGain * (xL + 1.0e-24f) + tonePole * lpState1[0]);
        lpState2[0] = flushed (toneGain * lpState1[0] + tonePole * lpState2[0]);
        lpState1[1] = flushed (toneGain * (xR - 1.0e-24f) + tonePole * lpState1[1]);
        lpState2[1] = flushed (toneGain * lpState1[1] + tonePole * lpState2[1]);

        // The reverb's dry share is added on top, not scaled by mix.
        float outL = inL * (1.0f - mix) + wetL * mix + dryRevL;
        float outR = inR * (1.0f - mix) + wetR * mix + dryRevR;

        const float gain = ReverbStage::trimGain (controls.outputTrimDb);
        outL = ReverbStage::limit (outL * gain);
        outR = ReverbStage::limit (outR * gain);

        if (outRight != nullptr)
        {
            outLeft[i] = outL;
            outRight[i] = outR;
        }
        else
        {
            outLeft[i] = (outL + outR) * 0.5f;
        }

        for (size_t k = 0; k < 2; ++k)
        {
            lfoPhase[k] += lfoPhaseIncrement[k];
            // One 2π step back after passing 2π keeps each phase small, so its float conversion
            // for sin stays precise.
            if (lfoPhase[k] > twoPi)
                lfoPhase[k] -= twoPi;
        }

        if (++writeIndex >= lineLength)
            writeIndex = 0;
    }

    // After the block, the feedback first-stage states are only checked for being finite, while
    // the output first-stage states and all second-stage states are also flushed of tiny values.
    for (size_t k = 0; k < 2; ++k)
        if (! std::isfinite (lpState1[k]))
            lpState1[k] = 0.0f;
    lpState1[2] = flushed (lpState1[2]);
    lpState1[3] = flushed (lpState1[3]);
    for (auto& s : lpState2)
        s = flushed (s);
    // Pairs with the stepBlock call near the top of process.
    chaos.endBlock();
}
