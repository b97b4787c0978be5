#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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

    /** Blends the wet reverb into the echo pair and returns the dry
        reverb's contribution. Reverbs that do not run keep their state, so
        a tail resumes where it stopped when they run again. */
    void process (bool on,
                  bool onDry,
                  float mix,
                  float& wetL,
                  float& wetR,
                  float inL,
                  float inR,
                  float& dryRevL,
                  float& dryRevR) noexcept
    {
        dryRevL = dryRevR = 0.0f;

        const float rm = std::clamp (mix, 0.0f, 1.0f);
        if (! on || rm <= mixThreshold)
            return;

        float l = wetL, r = wetR;
        wetReverb.processStereo (&l, &r, 1);
        wetL = (1.0f - rm) * wetL + rm * l;
        wetR = (1.0f - rm) * wetR + rm * r;

        if (onDry)
        {
            l = inL;
            r = inR;
            dryReverb.processStereo (&l, &r, 1);
            dryRevL = rm * l;
            dryRevR = rm * r;
        }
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
