// State recall through the host: every factory preset and random values
// applied as a host applies them must save the same bytes after a restore
// into a fresh instance; and the soak, a long run of random host behaviour
// with state saved and restored on the way.

#include "HostDriver.h"
#include "HostedPlugin.h"
#include "core/presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace hostdriver;
using hosted::loadPlugin;
using hosted::pumpMessages;

//==============================================================================
/** Applies a factory preset through the hosted parameters, as a host would
    set them: choices and switches by their index, continuous values through
    the plug-in's own text parsing, which clamps to the range like the
    plug-in's preset manager does. */
void applyThroughHost (juce::AudioPluginInstance& plugin, const FactoryPreset& preset)
{
    for (const auto& [id, plain] : preset.params)
    {
        const int index = ParamIDs::hostIndexOf (id.toStdString());
        ASSERT_GE (index, 0) << id;
        auto& param = *plugin.getParameters()[index];
        const int values = discreteValues (param);
        float normalised;
        if (values > 0)
            normalised = std::clamp (std::round (plain), 0.0f, (float) (values - 1)) / (float) (values - 1);
        else
            normalised = param.getValueForText (juce::String (plain, 6));
        param.setValue (normalised);
    }
}

/** The plain value a hosted continuous parameter shows. */
double shownValue (juce::AudioProcessorParameter& p, float normalised)
{
    return p.getText (normalised, 100).getDoubleValue();
}

struct StateCase
{
    int preset; // -1: random values instead of a preset
    std::string name;
};

void PrintTo (const StateCase& c, std::ostream* out) { *out << c.name; }

std::vector<StateCase> stateCases()
{
    std::vector<StateCase> cases { { -1, "RandomValues" } };
    const auto bank = FactoryPresets::make();
    for (int i = 0; i < (int) bank.size(); ++i)
    {
        std::string name;
        for (auto ch : bank[(size_t) i].name.toStdString())
            if (std::isalnum ((unsigned char) ch))
                name += ch;
        cases.push_back ({ i, std::to_string (i) + "_" + name });
    }
    return cases;
}

class HostStateRecall : public testing::TestWithParam<StateCase>
{
};

TEST (HostFactoryBank, HoldsTwelvePresetsForTheHostToApply) { EXPECT_EQ (FactoryPresets::make().size(), 12u); }

TEST_P (HostStateRecall, SavesTheSameBytesAfterARestore)
{
    const auto& c = GetParam();
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 256);

    if (c.preset < 0)
    {
        ValueDealer dealer (*first, 321);
        for (int i = 0; i < ParamIDs::count; ++i)
            first->getParameters()[i]->setValue (dealer.next (i));
    }
    else
    {
        const auto preset = FactoryPresets::make()[(size_t) c.preset];
        applyThroughHost (*first, preset);

        // The preset must have arrived: every value it sets shows, clamped
        // to the parameter's range.
        for (const auto& [id, plain] : preset.params)
        {
            const int index = ParamIDs::hostIndexOf (id.toStdString());
            ASSERT_GE (index, 0) << id;
            auto& p = *first->getParameters()[index];
            if (const int values = discreteValues (p); values > 0)
            {
                EXPECT_NEAR (p.getValue() * (float) (values - 1), std::round (plain), 1.0e-4f) << id;
                continue;
            }
            const double low = shownValue (p, 0.0f), high = shownValue (p, 1.0f);
            EXPECT_NEAR (shownValue (p, p.getValue()), std::clamp ((double) plain, low, high), 1.0e-3 * (high - low))
                << id;
        }
    }

    hosted::processSilence (*first, 1024, 256);
    pumpMessages();

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages();
    second->prepareToPlay (48000.0, 256);
    hosted::processSilence (*second, 1024, 256);
    pumpMessages();

    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    EXPECT_EQ (saved, savedAgain) << "a restored instance saves " << savedAgain.getSize() << " bytes against "
                                  << saved.getSize();
    // The first host still holds the values it sent, before the plug-in
    // snapped them to each parameter's step.
    for (int i = 0; i < ParamIDs::count; ++i)
        EXPECT_NEAR (second->getParameters()[i]->getValue(), first->getParameters()[i]->getValue(), 1.0e-3f)
            << ParamIDs::hostOrder[(size_t) i];

    first->releaseResources();
    second->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (FactoryBank,
                          HostStateRecall,
                          testing::ValuesIn (stateCases()),
                          [] (const testing::TestParamInfo<StateCase>& tested) { return tested.param.name; });

//==============================================================================
/** The long run: random rates, layouts, block sizes and automation, with
    preparation again mid-stream and state saved and restored on the way,
    for MORVANE_SOAK_SECONDS of wall time. scripts/soak runs it. */
TEST (HostSoak, SurvivesRandomHostBehaviourForAsLongAsAsked)
{
    const char* text = std::getenv ("MORVANE_SOAK_SECONDS");
    const double seconds = text != nullptr ? std::atof (text) : 0.0;
    if (seconds <= 0.0)
        GTEST_SKIP() << "set MORVANE_SOAK_SECONDS to run the soak";

    const double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
    const int sizes[] = { 1, 2, 7, 32, 64, 512, 1024, 4096, 8192 };
    const auto seed = static_cast<juce::int64> (std::time (nullptr));
    juce::Random random (seed);
    RecordProperty ("seed", std::to_string (seed));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    long long samples = 0;
    long rounds = 0, reprepares = 0, restores = 0;

    while (std::chrono::steady_clock::now() < deadline && ! HasFailure())
    {
        const int channels = random.nextBool() ? 2 : 1;
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        Driver driver (*plugin, channels, random.nextInt64());
        ASSERT_TRUE (driver.setLayout());

        auto pickPlan = [&] { return BlockPlan { sizes[random.nextInt (9)], random.nextInt (3) == 0 }; };
        double rate = rates[random.nextInt (8)];
        driver.prepare (rate, pickPlan());
        driver.warmUp();
        driver.findings = {};

        for (int step = 0; step < 12 && std::chrono::steady_clock::now() < deadline; ++step)
        {
            std::ostringstream where;
            where << "seed " << seed << ", round " << rounds << ", step " << step << ", " << channels << " ch, " << rate
                  << " Hz, " << driver.plan.name();

            const auto length = static_cast<long long> ((0.2 + random.nextDouble()) * rate);
            const auto automation = static_cast<Automation> (random.nextInt (3));
            if (automation == Automation::none)
                driver.everythingOn();
            driver.play (length, automation, random.nextBool() ? 1.0f : 0.0f);
            ASSERT_TRUE (driver.findings.outputClean()) << where.str() << ": " << driver.findings.describe();
            if (allocwatch::available())
            {
                ASSERT_EQ (driver.findings.heap.total(), 2 * driver.findings.calls * wrapperAllocationsPerCall)
                    << where.str() << ": heap use in processBlock";
            }
            switch (random.nextInt (4))
            {
                case 0:
                    rate = rates[random.nextInt (8)];
                    driver.prepare (rate, pickPlan());
                    ++reprepares;
                    break;
                case 1:
                {
                    // Between calls, as a host restores a project while
                    // the transport runs; a second instance must save the
                    // same bytes.
                    juce::MemoryBlock state, again;
                    plugin->getStateInformation (state);
                    plugin->setStateInformation (state.getData(), (int) state.getSize());
                    auto copy = loadPlugin();
                    ASSERT_NE (copy, nullptr);
                    copy->setStateInformation (state.getData(), (int) state.getSize());
                    pumpMessages (5);
                    copy->getStateInformation (again);
                    ASSERT_EQ (state, again) << where.str() << ": restored state saves different bytes";
                    ++restores;
                    break;
                }
                default: break;
            }
        }
        samples += driver.findings.samples;
        plugin->releaseResources();
        ++rounds;
    }

    std::printf ("[ soak     ] seed %lld: %ld instances, %lld samples, %ld re-preparations, %ld state restores\n",
                 (long long) seed,
                 rounds,
                 samples,
                 reprepares,
                 restores);
}
} // namespace
