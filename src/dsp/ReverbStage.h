#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

/** The two plate reverbs and the output gain stage.

    The wet plate reverberates the echoes and is blended into them by the
    reverb mix; the dry plate reverberates the input and is added to the
    final mix on its own. Both share one parameter set derived from decay,
    tone and width. */
class ReverbStage
{
public:
    /** Tunes both reverbs for the host rate and clears their tails. */
    void prepare (double sampleRate);

    /** The reverb parameters for a decay (s), tone (0..1) and width. */
    static juce::Reverb::Parameters mapParameters (float decaySeconds, float tone, float width) noexcept;

    /** Hands a parameter set to each reverb whose last set differs from it
        in any bit; unchanged sets leave the reverbs' smoothing alone. */
    void updateParameters (const juce::Reverb::Parameters& p) noexcept;

    /** Which reverbs run in a block, and the reverb mix rm, limited to
        [0, 1]. Both need the switch on and rm above the threshold; the dry
        one also needs its own switch. */
    struct Activity
    {
        bool wet = false;
        bool dry = false;
        float mix = 0.0f;
    };

    static Activity activity (bool on, bool onDry, float mix) noexcept
    {
        const float rm = std::clamp (mix, 0.0f, 1.0f);
        const bool runs = on && rm > mixThreshold;
        return { runs, runs && onDry, rm };
    }

    /** Runs the active reverbs in place over `numSamples` samples: the wet
        one over a copy of the echo pair, the dry one over a copy of the
        input. The caller blends the results in: the echoes become
        (1 - rm) x echoes + rm x wet reverb, and rm x dry reverb is added to
        the output.

        A reverb that does not run keeps its state, so a tail resumes where
        it stopped when it runs again. The library's reverb processes a run
        exactly as it would process its samples one call at a time, so this
        matches a reverb driven sample by sample. */
    void process (const Activity& active, float* wetL, float* wetR, float* dryL, float* dryR, int numSamples) noexcept
    {
        if (active.wet)
            wetReverb.processStereo (wetL, wetR, numSamples);
        if (active.dry)
            dryReverb.processStereo (dryL, dryR, numSamples);
    }

    /** Output gain for a trim in decibels, limited to +-12 dB. */
    static float trimGain (float trimDb) noexcept
    {
        return std::pow (10.0f, std::clamp (trimDb, -12.0f, 12.0f) * 0.05f);
    }

    /** The last protection against overs: a hard clip at +-1.2. */
    static float limit (float x) noexcept { return std::clamp (x, -outputLimit, outputLimit); }

    const juce::Reverb::Parameters& getWetParameters() const noexcept { return wetReverbParams; }
    const juce::Reverb::Parameters& getDryParameters() const noexcept { return dryReverbParams; }

    static constexpr float mixThreshold = 0.0001f;
    static constexpr float outputLimit = 1.2f;

private:
    static bool sameBits (const juce::Reverb::Parameters& a, const juce::Reverb::Parameters& b) noexcept;

    juce::Reverb wetReverb;
    juce::Reverb::Parameters wetReverbParams;
    juce::Reverb dryReverb;
    juce::Reverb::Parameters dryReverbParams;
};
