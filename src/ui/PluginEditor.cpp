#include "PluginEditor.h"

#include "PluginProcessor.h"

MorvaneEchoAudioProcessorEditor::MorvaneEchoAudioProcessorEditor (MorvaneEchoAudioProcessor& p)
    : AudioProcessorEditor (&p), audioProcessor (p), generic (p)
{
    addAndMakeVisible (generic);
    setSize (700, 570);
}

MorvaneEchoAudioProcessorEditor::~MorvaneEchoAudioProcessorEditor() = default;

void MorvaneEchoAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff461220)); }

void MorvaneEchoAudioProcessorEditor::resized() { generic.setBounds (getLocalBounds()); }
