#pragma once

#include "ChaosWalk.h"
#include "EngineControls.h"
#include "LinearSmoother.h"
#include "OutputStage.h"
#include "ReverbStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The audio core: a two-second stereo delay line read by a feedback tap
    and an output tap that share one gliding, drifting delay length.

    Knows nothing of parameters or hosts: it takes one block's controls as
    plain numbers, so it can be driven with plain buffers. */
class EchoEngine
{
public:
    /** Sizes the delay line for `newSampleRate` and resets every state.
        The line is stereo whatever the input channel count: a mono input
        feeds both sides. Allocates; never call it while a block is being
        processed. A rate outside lowestSampleRate..highestSampleRate is
        played as the nearest of them (see supportedRate). */
    void prepare (double newSampleRate, const EngineControls& controls);

    /** The rates the engine is tested at. Every size it derives from a rate
        in this range fits its types with room to spare. */
    static constexpr double lowestSampleRate = 1.0;
    static constexpr double highestSampleRate = PlateReverb::maxSampleRate;

    /** The rate the engine runs at for a host's `rate`: the nearest one in
        the tested range, and the default 44.1 kHz for NaN. No host runs
        outside it, but a rate from a damaged file or a broken host must
        not size the delay line to gigabytes or overflow a length. */
    static double supportedRate (double rate) noexcept;

    /** Processes one or two channels of `buffer` in place. Channels from
        index 2 on are left alone. Allocates nothing and takes no locks. */
    void process (juce::AudioBuffer<float>& buffer, const EngineControls& controls) noexcept;

    /** The delay length, in samples, that `controls` ask for. */
    float delayTargetSamples (const EngineControls& controls) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxDelaySamples() const noexcept { return maxDelaySamples; }
    int getDelayLineLength() const noexcept { return lineLength; }
    const LinearSmoother& getDelaySmoother() const noexcept { return delaySmoother; }
    ChaosWalk& getChaos() noexcept { return chaos; }
    const ReverbStage& getReverbs() const noexcept { return reverbs; }
    const OutputStage& getOutputStage() const noexcept { return output; }

    /** Raw delay-line sample, for tests. */
    float delayLineSample (int channel, int index) const noexcept
    {
        return delayLine[static_cast<size_t> (2 * index + channel)];
    }

private:
    /** The values a block holds constant, limited to their working ranges. */
    struct BlockControls
    {
        float feedback = 0.0f;
        float width = 0.0f;
        float crossfeed = 0.0f;
        float mix = 0.0f;
        ReverbStage::Activity reverbs;
    };

    /** Blocks are processed in runs of at most this many samples, each in
        a few passes over these arrays: the glide, then the delay line with
        its filters, which steps the other per-sample chains (LFO phases,
        chaos) and works out the sines, tap delays and read positions a
        stretch ahead, then width, the reverbs (ReverbStage) and the output
        mix. Only the delay line's pass carries state from
        sample to sample; the compiler vectorises the others. Every sample
        still sees exactly the values of a sample-by-sample loop. */
    static constexpr int runLength = ReverbStage::maxRunLength;

    /** How far ahead of the delay line the modulation is stepped. */
    static constexpr int pipelineLength = 64;

    /** The line holds at least this many samples of delay, so that the
        longest delay a tap may take, two samples short of it, is still one
        sample: the plug-in API allows host rates down to 1 Hz, where two
        seconds are two samples. */
    static constexpr int shortestMaxDelaySamples = 3;

    struct RunBuffers
    {
        using Samples = std::array<float, runLength>;
        using Quads = std::array<float, 4 * runLength>;

        Samples glide, phase0, phase1, chaosOffset;
        // Read positions: where each tap's earlier sample pair starts in the
        // delay line, and the fractions (feedback, feedback, output, output).
        std::array<int, runLength> tapA, tapB;
        alignas (16) Quads fractions;
        // The input with non-finite samples cleared, also as (left, right)
        // pairs for the delay line's pass, which loads two pairs at a time.
        Samples inL, inR;
        alignas (16) std::array<float, 2 * runLength + 2> inputPairs {};
        // The output filters' states after each sample, four lanes each.
        alignas (16) Quads filterLanes;
        // The widened echoes, into which the wet plate is blended.
        Samples wetL, wetR;
    };

    void updateToneFilter (float toneControl) noexcept;
    void processRun (float* left, float* right, int numSamples, const BlockControls&) noexcept;
    struct Modulation;

    void readInput (const float* left, const float* right, int numSamples) noexcept;
    /** Steps the chains that run from sample to sample, LFO phases and the
        chaos offset's smoothing, for the samples from..to of the run. */
    template <bool chaosSettled>
    void stepModulation (Modulation&, int from, int to) noexcept;
    /** From those and the glide, the drift, the two tap delays and where
        the taps read, for the samples from..to of the run. */
    void computeTapPositions (int from, int to) noexcept;
    /** The delay line with its filters, over the run; steps the modulation
        and works out the tap positions a stretch ahead. */
    template <bool chaosSettled>
    void runDelayLine (int numSamples, const BlockControls&, Modulation&) noexcept;
    void widenEchoes (int numSamples, const BlockControls&) noexcept;
    void mixToOutput (float* left, float* right, int numSamples, const BlockControls&) noexcept;

    double sampleRate = 44100.0;
    int maxDelaySamples = 0;
    int lineLength = 0; // maxDelaySamples + 1 sample pairs
    // Runs are cut no longer than the line: at host rates below about
    // 256 Hz it holds fewer than runLength samples, and a run longer than
    // the line would take the write position round it more than once.
    int runLimit = runLength;
    // The delay line: left and right interleaved, so that one load fetches
    // both channels of a tap and their next pair. Copies of pairs 0 and 1
    // follow the last pair, so reads past the end need no wrap.
    std::vector<float> delayLine;
    int writeIndex = 0;

    std::array<double, 2> lfoRateHz { 0.5, 2.0 };
    std::array<float, 2> lfoDepthSeconds { 0.002f, 0.0005f };
    std::array<double, 2> lfoPhase { 0.0, 0.0 };
    std::array<double, 2> lfoPhaseIncrement { 0.0, 0.0 };

    float toneGain = 1.0f;
    float tonePole = 0.0f;
    float toneOfCoefficients = 0.0f; // the tone control toneGain and tonePole were worked out for
    // Filter states in the order: feedback left, feedback right, output
    // left, output right.
    std::array<float, 4> lpState1 {};
    std::array<float, 4> lpState2 {};

    LinearSmoother delaySmoother;
    bool lastSyncEnabled = false;

    ChaosWalk chaos;
    ReverbStage reverbs;
    OutputStage output;

    RunBuffers run;
};
