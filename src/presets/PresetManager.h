#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Factory presets and the user's preset files. */
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

private:
    juce::AudioProcessorValueTreeState& apvts;
};
