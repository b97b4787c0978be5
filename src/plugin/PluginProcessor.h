#pragma once

#include "Parameters.h"
#include "PresetManager.h"
#include "core/dsp/EchoEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The host-facing shell: identity, buses, state and programs. Owns the
    parameters, the echo engine and the preset manager, and hands each
    block to the engine with that block's control values. */
class MorvaneEchoAudioProcessor final : public juce::AudioProcessor
{
public:
    MorvaneEchoAudioProcessor();
    ~MorvaneEchoAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** This block's control values, read from the live parameter values. */
    EngineControls readControls (double bpm) const noexcept;

    const EchoEngine& getEngine() const noexcept { return engine; }
    EchoEngine& getEngine() noexcept { return engine; }

    PresetManager& getPresetManager() noexcept { return presetManager; }

    static constexpr const char* themePropertyId = "uiThemeIndex";

    juce::AudioProcessorValueTreeState apvts;

private:
    /** The live values the audio thread reads, looked up once, in host
        order. */
    struct LiveValues
    {
        std::array<std::atomic<float>*, ParamIDs::count> values {};
    };

    void putStateChildrenInHostOrder();
    double hostTempo() const;

    LiveValues live;
    EchoEngine engine;

    PresetManager presetManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneEchoAudioProcessor)
};
