#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace TestHelpers
{
/** Points HOME at a fresh scratch folder under the build tree for as long
    as it lives, so no test reads or writes the real user's preset folder
    (JUCE reads HOME on every call on Linux). Restores HOME and removes the
    folder when it goes. Unique per instance, since test processes may run
    side by side. */
class ScopedHome
{
public:
    explicit ScopedHome (const juce::String& area)
        : folder (juce::File (MORVANE_TEST_OUTPUT_DIR).getChildFile (area).getChildFile (juce::Uuid().toString()))
    {
        folder.createDirectory();
        if (const auto* previous = std::getenv ("HOME"))
            savedHome = previous;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (savedHome.has_value())
            setenv ("HOME", savedHome->c_str(), 1);
        else
            unsetenv ("HOME");
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept { return folder; }

    /** True when the folder exists and HOME names it. */
    bool isInEffect() const
    {
        const auto* home = std::getenv ("HOME");
        return folder.isDirectory() && home != nullptr && juce::File (home) == folder;
    }

private:
    juce::File folder;
    std::optional<std::string> savedHome;

    JUCE_DECLARE_NON_COPYABLE (ScopedHome)
};

/** Sets a parameter to a plain (denormalised) value, as a preset would. */
inline void setPlain (juce::AudioProcessorValueTreeState& state, const char* id, float plainValue)
{
    auto* param = state.getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline float getPlain (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue (id)->load();
}

/** A play head that reports a fixed tempo, or no tempo at all. */
class FixedTempoPlayHead final : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (std::optional<double> tempo) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }

private:
    std::optional<double> bpm;
};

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
