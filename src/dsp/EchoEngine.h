#pragma once

#include "ChaosWalk.h"
#include "EngineControls.h"
#include "LinearSmoother.h"
#include "ReverbStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The audio core: a two-second stereo delay line read by a feedback tap
    and an output tap that share one gliding, drifting delay length.

    Knows nothing of parameters or hosts: it takes one block's controls as
    plain numbers, so it can be driven with plain buffers. */
class EchoEngine
{
public:
    /** Sizes the delay line for `newSampleRate` and resets every state.
        Allocates; never call it while a block is being processed. */
    void prepare (double newSampleRate, int numInputChannels, const EngineControls& controls);

    /** Processes one or two channels of `buffer` in place. Channels from
        index 2 on are left alone. Allocates nothing and takes no locks. */
    void process (juce::AudioBuffer<float>& buffer, const EngineControls& controls) noexcept;

    /** The delay length, in samples, that `controls` ask for. */
    float delayTargetSamples (const EngineControls& controls) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxDelaySamples() const noexcept { return maxDelaySamples; }
    int getDelayLineLength() const noexcept { return delayBuffer.getNumSamples(); }
    const LinearSmoother& getDelaySmoother() const noexcept { return delaySmoother; }
    ChaosWalk& getChaos() noexcept { return chaos; }
    const ReverbStage& getReverbs() const noexcept { return reverbs; }

    /** Raw delay-line sample, for tests. */
    float delayLineSample (int channel, int index) const noexcept { return delayBuffer.getSample (channel, index); }

private:
    void updateToneFilter (float toneControl) noexcept;

    double sampleRate = 44100.0;
    int maxDelaySamples = 0;
    juce::AudioBuffer<float> delayBuffer;
    int writeIndex = 0;

    std::array<double, 2> lfoRateHz { 0.5, 2.0 };
    std::array<float, 2> lfoDepthSeconds { 0.002f, 0.0005f };
    std::array<double, 2> lfoPhase { 0.0, 0.0 };
    std::array<double, 2> lfoPhaseIncrement { 0.0, 0.0 };

    float toneGain = 1.0f;
    float tonePole = 0.0f;
    // Filter states in the order: feedback left, feedback right, output
    // left, output right.
    std::array<float, 4> lpState1 {};
    std::array<float, 4> lpState2 {};

    LinearSmoother delaySmoother;
    bool lastSyncEnabled = false;

    ChaosWalk chaos;
    ReverbStage reverbs;
};
