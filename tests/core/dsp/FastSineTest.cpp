#include "core/dsp/FastSine.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
/** Distance in units in the last place between two floats of the same
    sign region (and across zero). */
std::int64_t ulpDistance (float a, float b)
{
    auto ordered = [] (float x)
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits < 0 ? std::numeric_limits<std::int32_t>::min() - static_cast<std::int64_t> (bits)
                        : static_cast<std::int64_t> (bits);
    };
    const auto d = ordered (a) - ordered (b);
    return d < 0 ? -d : d;
}

/** The largest float phase the LFOs reach: 2 pi in double, rounded. */
const float largestPhase = static_cast<float> (juce::MathConstants<double>::twoPi);

struct Worst
{
    std::int64_t ulps = 0;
    double absolute = 0.0;
    float at = 0.0f;

    void add (float phase)
    {
        const float fast = FastSine::sin (phase);
        const float library = std::sin (phase);
        const auto u = ulpDistance (fast, library);
        const double e = std::abs (static_cast<double> (fast) - static_cast<double> (library));
        if (u > ulps || e > absolute)
            at = phase;
        ulps = std::max (ulps, u);
        absolute = std::max (absolute, e);
    }
};

// Single precision means: never more than 2^-23 (FLT_EPSILON) away from the
// library's float sine, and never more than two units in the last place.
constexpr double singlePrecision = 1.1920929e-7;
constexpr std::int64_t maxUlps = 2;

TEST (FastSine, WithinSinglePrecisionOfTheLibraryOverTheWholePhaseRange)
{
    // Every 241st float from 0 to the largest phase: about 4.5 million phases,
    // spread evenly over the bit patterns, so dense near 0 and across the
    // whole range.
    std::uint32_t top;
    std::memcpy (&top, &largestPhase, sizeof top);

    Worst worst;
    for (std::uint32_t bits = 0; bits <= top; bits += 241)
    {
        float phase;
        std::memcpy (&phase, &bits, sizeof phase);
        worst.add (phase);
    }
    worst.add (largestPhase);

    EXPECT_LE (worst.absolute, singlePrecision) << "at " << worst.at;
    EXPECT_LE (worst.ulps, maxUlps) << "at " << worst.at;
}

TEST (FastSine, WithinSinglePrecisionAtEveryPhaseTheLfosVisit)
{
    // The phases exactly as the engine forms them: a double accumulator
    // wrapped at 2 pi and rounded to float, over one period of the slow LFO
    // (which covers the fast one four times) at common host rates.
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const double rateHz : { 0.5, 2.0 })
        {
            const double increment = juce::MathConstants<double>::twoPi * rateHz / sampleRate;
            double phase = 0.0;
            Worst worst;
            for (int i = 0; i < static_cast<int> (2.0 * sampleRate) + 2; ++i)
            {
                worst.add (static_cast<float> (phase));
                phase += increment;
                if (phase > juce::MathConstants<double>::twoPi)
                    phase -= juce::MathConstants<double>::twoPi;
            }
            EXPECT_LE (worst.absolute, singlePrecision) << sampleRate << " Hz, LFO " << rateHz << " Hz";
            EXPECT_LE (worst.ulps, maxUlps) << sampleRate << " Hz, LFO " << rateHz << " Hz";
        }
    }
}

TEST (FastSine, SignsAndZerosAtTheQuarterTurns)
{
    // The reduction picks the nearest multiple of pi; its parity decides the
    // sign. These are where a wrong multiple or parity would show at once.
    struct Case
    {
        float phase, expected, tolerance;
    };
    const float pi = juce::MathConstants<float>::pi;
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { pi * 0.5f, 1.0f, 1.0e-7f },
        { pi, 0.0f, 1.0e-6f },
        { pi * 1.5f, -1.0f, 1.0e-7f },
        { largestPhase, 0.0f, 1.0e-6f },
        { std::nextafter (pi * 0.5f, 4.0f), 1.0f, 1.0e-7f },
        { 1.0e-30f, 1.0e-30f, 0.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (FastSine::sin (c.phase), c.expected, c.tolerance) << c.phase;
        EXPECT_EQ (std::signbit (FastSine::sin (c.phase)), std::signbit (std::sin (c.phase))) << c.phase;
    }
}
} // namespace
