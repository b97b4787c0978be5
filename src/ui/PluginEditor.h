#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MorvaneEchoAudioProcessor;

/** The plug-in window. */
class MorvaneEchoAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit MorvaneEchoAudioProcessorEditor (MorvaneEchoAudioProcessor&);
    ~MorvaneEchoAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    MorvaneEchoAudioProcessor& audioProcessor;
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneEchoAudioProcessorEditor)
};
