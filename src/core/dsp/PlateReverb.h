#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The plate the engine runs on its echoes and its dry signal: the same
    eight combs and four allpasses per channel as juce::Reverb, with the
    same tunings, smoothing and float operations in the same order, so its
    output is juce::Reverb's bit for bit (the tests hold it to that).

    What differs is only how the work is laid out. juce::Reverb advances
    each of its 24 delays with an integer division per sample, and those
    divisions bound its speed; this one processes stretches in which no
    delay wraps, so its indices need none, runs the 16 combs side by side
    for each sample and each allpass over the whole stretch. Within a
    stretch each delay slot is read once and then written once, exactly as
    sample-by-sample processing does, so any delay length (down to one
    sample at the lowest rates) gives the same result. */
class PlateReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    PlateReverb();

    const Parameters& getParameters() const noexcept { return parameters; }
    /** Sets new targets; the gains, damping and feedback glide to them over
        10 ms as juce::Reverb's do. */
    void setParameters (const Parameters& newParameters) noexcept;

    /** Sizes the delays for the rate (allocates when a size changes) and
        clears them. A delay whose size stays keeps its position. Rates above
        maxSampleRate tune the delays as at maxSampleRate. */
    void setSampleRate (double sampleRate);

    static constexpr double maxSampleRate = 768000.0;

    /** Clears every delay and the combs' damping filters. */
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8, numAllPasses = 4, numChannels = 2;
    static constexpr int numDelays = numChannels * (numCombs + numAllPasses);
    // The longest stretch worked on at once; its scratch lives on the stack.
    static constexpr int maxStretch = 64;

    struct Delay
    {
        int offset = 0; // into storage
        int size = 0;
        int index = 0;
    };

    struct Stretch; // the per-sample controls of one stretch

    int samplesBeforeAnyWrap() const noexcept;
    void fillControls (Stretch& s, int numSamples) noexcept;
    void runCombs (const Stretch& s, float* outL, float* outR, int numSamples) noexcept;
    void runAllPasses (float* samples, int channel, int numSamples) noexcept;
    void advance (int numSamples) noexcept;

    float* slotsOf (const Delay& d) noexcept { return storage.data() + d.offset + d.index; }

    // Combs first (channel by channel), then the allpasses: comb j of
    // channel c is delays[c * numCombs + j], allpass j of channel c is
    // delays[numChannels * numCombs + c * numAllPasses + j].
    std::array<Delay, numDelays> delays {};
    std::array<std::array<float, numCombs>, numChannels> combLast {};
    std::vector<float> storage;

    Parameters parameters;
    float gain = 0.015f;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};
