#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstring>

/** Buffers for tests that need juce_audio_basics alone: the core's tests
    use these without the plug-in. */
namespace TestHelpers
{
/** A stereo buffer of `numSamples` holding an impulse of 1 at sample 0 on
    the chosen channels. */
inline juce::AudioBuffer<float> impulse (int numChannels, int numSamples, bool left = true, bool right = true)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    if (left)
        buffer.setSample (0, 0, 1.0f);
    if (right && numChannels > 1)
        buffer.setSample (1, 0, 1.0f);
    return buffer;
}

/** Runs `input` through `process` in blocks of `blockSize` samples and
    returns the concatenated output. */
template <typename ProcessFn>
juce::AudioBuffer<float> processInBlocks (const juce::AudioBuffer<float>& input, int blockSize, ProcessFn&& process)
{
    juce::AudioBuffer<float> output (input);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        process (block);
    }
    return output;
}

/** Deterministic white noise in [-amplitude, amplitude]. */
inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude = 0.5f, juce::int64 seed = 1)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;
    return true;
}
} // namespace TestHelpers
