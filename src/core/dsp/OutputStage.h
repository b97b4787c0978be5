#pragma once

#include <algorithm>
#include <cmath>

/** The last stage: the output trim of +-12 dB and the hard limit at +-1.2,
    the last protection against overs. */
class OutputStage
{
public:
    /** Takes the trim for the samples that follow. An unchanged trim keeps
        its gain instead of raising 10 to a power again. */
    void setTrim (float trimDb) noexcept
    {
        if (! (trimDb == gainTrimDb))
        {
            gain = trimGain (trimDb);
            gainTrimDb = trimDb;
        }
    }

    /** One output sample from the mixed signal. */
    float process (float mixed) const noexcept { return limit (mixed * gain); }

    /** Output gain for a trim in decibels, limited to +-12 dB. */
    static float trimGain (float trimDb) noexcept
    {
        return std::pow (10.0f, std::clamp (trimDb, -12.0f, 12.0f) * 0.05f);
    }

    /** A hard clip at +-outputLimit. */
    static float limit (float x) noexcept { return std::clamp (x, -outputLimit, outputLimit); }

    float getGain() const noexcept { return gain; }

    static constexpr float outputLimit = 1.2f;

private:
    float gain = 1.0f;
    float gainTrimDb = 0.0f; // the trim `gain` was worked out for
};
