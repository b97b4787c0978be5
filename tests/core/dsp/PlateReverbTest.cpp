#include "core/dsp/PlateReverb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

// The plate must sound exactly like juce::Reverb, which it replaces for
// speed: every case runs both side by side and compares the bits.
namespace
{
/** A block length from 1 to `longest` that changes from call to call. */
int scatteredBlock (int start, int longest)
{
    return 1 + static_cast<int> ((static_cast<long long> (start) * 104729) % longest);
}

struct Signal
{
    std::vector<float> left, right;
};

/** Noise bursts with silences between them, so the tails decay into
    denormal territory and come back. */
Signal burstyNoise (int numSamples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    Signal s { std::vector<float> (static_cast<size_t> (numSamples)),
               std::vector<float> (static_cast<size_t> (numSamples)) };
    for (int i = 0; i < numSamples; ++i)
    {
        const bool on = (i / 3000) % 3 == 0;
        s.left[static_cast<size_t> (i)] = on ? noise (rng) : 0.0f;
        s.right[static_cast<size_t> (i)] = on ? 0.5f * noise (rng) : 0.0f;
    }
    return s;
}

juce::Reverb::Parameters settings (float room, float damp, float wet, float dry, float width, float freeze)
{
    juce::Reverb::Parameters p;
    p.roomSize = room;
    p.damping = damp;
    p.wetLevel = wet;
    p.dryLevel = dry;
    p.width = width;
    p.freezeMode = freeze;
    return p;
}

/** Where the first difference lies, or empty when the two agree bit for bit. */
std::string firstDifference (const std::vector<float>& expected, const std::vector<float>& actual)
{
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp (&expected[i], &actual[i], sizeof (float)) != 0)
        {
            std::ostringstream out;
            out << "sample " << i << ": " << expected[i] << " expected, " << actual[i] << " given";
            return out.str();
        }
    return {};
}

/** Runs the same signal through both in blocks from `nextBlock`, calling
    `between` with the block's start before each block so a case can change
    settings mid-stream; returns the first difference, if any. */
std::string compare (double sampleRate,
                     const Signal& input,
                     const std::function<int (int)>& nextBlock,
                     const std::function<void (int, juce::Reverb&, PlateReverb&)>& between)
{
    juce::Reverb reference;
    PlateReverb plate;
    reference.setSampleRate (sampleRate);
    plate.setSampleRate (sampleRate);

    auto expected = input;
    auto actual = input;
    const int total = static_cast<int> (input.left.size());
    for (int start = 0, block = 0; start < total; start += block)
    {
        between (start, reference, plate);
        block = std::min (nextBlock (start), total - start);
        const auto at = static_cast<size_t> (start);
        reference.processStereo (expected.left.data() + at, expected.right.data() + at, block);
        plate.processStereo (actual.left.data() + at, actual.right.data() + at, block);
    }

    auto left = firstDifference (expected.left, actual.left);
    return left.empty() ? firstDifference (expected.right, actual.right) : "left, " + left;
}

void setBoth (juce::Reverb& reference, PlateReverb& plate, const juce::Reverb::Parameters& p)
{
    reference.setParameters (p);
    plate.setParameters (p);
}
} // namespace

TEST (PlateReverb, MatchesTheLibrarysReverbAtEveryRateAndBlockPlan)
{
    const double rates[] = { 196.0, 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0 };
    struct Plan
    {
        const char* name;
        std::function<int (int)> next;
    };
    const Plan plans[] = {
        { "1", [] (int) { return 1; } },
        { "37", [] (int) { return 37; } },
        { "512", [] (int) { return 512; } },
        { "8192", [] (int) { return 8192; } },
        { "changing", [] (int start) { return scatteredBlock (start, 700); } },
    };
    const auto p = settings (0.65f, 0.3f, 1.0f, 0.0f, 0.9f, 0.0f);

    for (const auto rate : rates)
    {
        const auto input = burstyNoise (static_cast<int> (std::min (rate, 48000.0)) / 2 + 20000, 7);
        for (const auto& plan : plans)
        {
            const auto difference = compare (rate,
                                             input,
                                             plan.next,
                                             [&] (int start, auto& reference, auto& plate)
                                             {
                                                 if (start == 0)
                                                     setBoth (reference, plate, p);
                                             });
            EXPECT_EQ (difference, "") << rate << " Hz, blocks of " << plan.name;
        }
    }
}

TEST (PlateReverb, MatchesTheLibrarysReverbWhileSettingsGlideFreezeAndReset)
{
    const auto input = burstyNoise (60000, 11);
    const auto blocks = [] (int start) { return scatteredBlock (start, 900); };

    struct Change
    {
        int at;
        juce::Reverb::Parameters p;
    };
    const std::vector<Change> changes {
        { 0, settings (0.5f, 0.5f, 0.33f, 0.4f, 1.0f, 0.0f) },
        { 5000, settings (0.98f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f) }, // glides mid-block
        { 5100, settings (0.1f, 1.0f, 0.7f, 1.0f, 0.5f, 0.0f) }, // a new target before the glide ends
        { 20000, settings (0.8f, 0.2f, 1.0f, 0.0f, 1.0f, 1.0f) }, // frozen
        { 35000, settings (0.6f, 0.4f, 0.5f, 0.5f, 0.3f, 0.0f) }, // thawed
    };

    const auto difference =
        compare (48000.0,
                 input,
                 blocks,
                 [&] (int start, auto& reference, auto& plate)
                 {
                     for (const auto& change : changes)
                         if (change.at == start || (start < change.at && change.at < start + blocks (start)))
                             setBoth (reference, plate, change.p);
                     if (start > 45000 && start < 46000)
                     {
                         reference.reset();
                         plate.reset();
                     }
                 });
    EXPECT_EQ (difference, "");
}

TEST (PlateReverb, KeepsItsPositionsWhenTheRateIsSetAgainAndRestartsOnANewOne)
{
    // The library keeps a delay's position when its size stays and starts it
    // over when the size changes; both clear the contents. A project that
    // reprepares mid-song must hear the same either way.
    const auto input = burstyNoise (30000, 3);
    const double rateAt[] = { 48000.0, 48000.0, 44100.0, 96000.0 };
    const auto difference = compare (
        48000.0,
        input,
        [] (int) { return 333; },
        [&] (int start, auto& reference, auto& plate)
        {
            if (start == 0)
                setBoth (reference, plate, settings (0.7f, 0.3f, 1.0f, 0.2f, 0.9f, 0.0f));
            const int change = start / 7000;
            if (start % 7000 < 333 && start > 0 && change < 4)
            {
                reference.setSampleRate (rateAt[change]);
                plate.setSampleRate (rateAt[change]);
            }
        });
    EXPECT_EQ (difference, "");
}
