// The hosted plug-in's tail: after loud input it must fall to exact silence
// within a bounded time, and playing the fading tail must not grow dearer
// as its values shrink towards the denormal range.

#include "HostDriver.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace hostdriver;
using hosted::loadPlugin;
using hosted::pumpMessages;

//==============================================================================
/** After loud input, with feedback at 0 but both plates on at their longest
    decay, the tail must die out to exact zero (or below 1e-30) rather than
    ring on at tiny values, and do so within a bounded time. */
struct TailCase
{
    double sampleRate;
    int channels;
};

void PrintTo (const TailCase& c, std::ostream* out)
{
    *out << (c.channels == 1 ? "mono, " : "stereo, ") << c.sampleRate << " Hz";
}

class HostSilentTail : public testing::TestWithParam<TailCase>
{
};

TEST_P (HostSilentTail, DecaysToZeroOnceFeedbackIsOff)
{
    const auto& c = GetParam();
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    Driver driver (*plugin, c.channels, 5);
    ASSERT_TRUE (driver.setLayout());
    driver.prepare (c.sampleRate, { 512, false });
    driver.warmUp();

    driver.everythingOn();
    driver.set (reverbMixIndex, 1.0f);
    driver.findings = {};
    driver.play (static_cast<long long> (2.0 * c.sampleRate), Automation::none, 1.0f);
    expectHealthy (driver.findings, "loud input");

    driver.set (feedbackIndex, 0.0f);

    // Plays silence until the output has stayed quiet for three seconds,
    // or until the bound has passed.
    constexpr double boundSeconds = 60.0, quietSeconds = 3.0;
    const auto bound = static_cast<long long> (boundSeconds * c.sampleRate);
    const auto quietNeeded = static_cast<long long> (quietSeconds * c.sampleRate);
    long long lastAudible = -1, played = 0;
    driver.findings = {};
    while (played < bound && played - lastAudible < quietNeeded)
    {
        driver.playSilence (c.sampleRate,
                            [&] (long long offset, int size, double, const juce::AudioBuffer<float>& out)
                            {
                                for (int ch = 0; ch < c.channels; ++ch)
                                    for (int i = 0; i < size; ++i)
                                        if (std::abs (out.getSample (ch, i)) >= 1.0e-30f)
                                            lastAudible = played + offset + i;
                            });
        played += static_cast<long long> (c.sampleRate);
    }
    expectHealthy (driver.findings, "silent tail");
    EXPECT_EQ (driver.findings.denormal, 0) << "denormal output samples in the tail";

    const double secondsToZero = static_cast<double> (lastAudible + 1) / c.sampleRate;
    std::printf ("[ tail     ] %d Hz %s: below 1e-30 after %.2f s of silence\n",
                 (int) c.sampleRate,
                 c.channels == 1 ? "mono" : "stereo",
                 secondsToZero);
    RecordProperty ("secondsToZero", std::to_string (secondsToZero));
    EXPECT_LT (played - lastAudible, bound) << "never went quiet";
    EXPECT_GE (played - lastAudible, quietNeeded) << "still above 1e-30 after " << boundSeconds << " s of silence";
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (AfterLoudInput,
                          HostSilentTail,
                          testing::Values (TailCase { 44100.0, 2 }, TailCase { 384000.0, 2 }, TailCase { 44100.0, 1 }),
                          [] (const testing::TestParamInfo<TailCase>& tested)
                          {
                              return std::string (tested.param.channels == 1 ? "Mono_" : "Stereo_")
                                     + std::to_string ((int) tested.param.sampleRate) + "Hz";
                          });

//==============================================================================
/** The cost of a long silent tail must not climb as the tail fades: values
    sliding into the denormal range slow ordinary arithmetic many times
    over. Thread CPU time per block, median over many blocks, early in the
    tail against late in it; the ratio is generous because other builds
    share the machine. */
class HostTailCost : public testing::TestWithParam<bool>
{
};

TEST_P (HostTailCost, DoesNotRiseAsTheTailFades)
{
    const bool feedbackAtMaximum = GetParam();
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    Driver driver (*plugin, 2, 9);
    ASSERT_TRUE (driver.setLayout());
    driver.prepare (rate, { block, false });
    driver.warmUp();

    driver.everythingOn();
    driver.set (reverbMixIndex, 1.0f);
    driver.play (static_cast<long long> (2.0 * rate), Automation::none, 1.0f);
    driver.set (feedbackIndex, feedbackAtMaximum ? 1.0f : 0.0f);

    constexpr double tailSeconds = 40.0, windowSeconds = 5.0;
    std::vector<double> early, late;
    driver.findings = {};
    driver.playSilence (static_cast<long long> (tailSeconds * rate),
                        [&] (long long offset, int, double cpu, const juce::AudioBuffer<float>&)
                        {
                            const double t = static_cast<double> (offset) / rate;
                            if (t < windowSeconds)
                                early.push_back (cpu);
                            else if (t >= tailSeconds - windowSeconds)
                                late.push_back (cpu);
                        });
    expectHealthy (driver.findings, "silent tail");

    // CPU seconds per second of audio.
    const double perSecond = rate / block;
    const double earlyCost = median (early) * perSecond, lateCost = median (late) * perSecond;
    std::printf ("[ tail cpu ] feedback %s: %.4f s per s early, %.4f s per s late (ratio %.2f)\n",
                 feedbackAtMaximum ? "max" : "0",
                 earlyCost,
                 lateCost,
                 lateCost / earlyCost);
    RecordProperty ("earlyCpuPerSecond", std::to_string (earlyCost));
    RecordProperty ("lateCpuPerSecond", std::to_string (lateCost));
    EXPECT_LT (lateCost, 2.0 * earlyCost) << "early " << earlyCost << ", late " << lateCost;
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (SilentInput,
                          HostTailCost,
                          testing::Bool(),
                          [] (const testing::TestParamInfo<bool>& tested)
                          { return std::string (tested.param ? "FeedbackAtMaximum" : "FeedbackOff"); });
} // namespace
