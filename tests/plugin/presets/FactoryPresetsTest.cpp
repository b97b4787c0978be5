/*
 * Checks the factory preset bank against a table of expected names and of the parameters each
 * preset leaves alone. It compares the bank PresetManager::makeFactoryPresets builds with the copy
 * a processor's preset manager owns. It applies each preset to a processor whose parameters were
 * first moved to odd values, and records the events a host would see through HostEventRecorder. It
 * also checks that a later preset keeps earlier values for what it does not list, that values are
 * clamped into range, and how currentFactoryIndex follows valid and invalid indices.
 */
#include "HostEventRecorder.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace
{
// Reads the plain value from the parameter's atomic raw value, not the normalised one.
float plainValue (MorvaneEchoAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// An unknown ID records a test failure that names it.
juce::RangedAudioParameter& parameter (MorvaneEchoAudioProcessor& processor, const juce::String& id)
{
    auto* param = processor.apvts.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}

/** Moves every parameter away from its default and from the round values the
    bank uses, so that an assignment that does not happen shows. */
void scramble (MorvaneEchoAudioProcessor& processor, float normalised)
{
    // Sends the same normalised value to every parameter in host order, each notifying the host as
    // a user change would.
    for (const auto* id : ParamIDs::hostOrder)
        parameter (processor, id).setValueNotifyingHost (normalised);
}

// Plain values keyed by ID. std::map keeps them sorted, so two snapshots compare equal exactly
// when every value matches.
std::map<juce::String, float> snapshot (MorvaneEchoAudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (const auto* id : ParamIDs::hostOrder)
        values[id] = plainValue (processor, id);
    return values;
}

// One row of the expected bank: the preset's name and the IDs it must not assign.
struct BankEntry
{
    const char* name;
    std::set<juce::String> notListed;
};

// Names in display order, with the parameters each preset leaves alone.
const std::vector<BankEntry> bank {
    { "Init", { ParamIDs::noteDivision } },
    { "Vocal Slap Wide", { ParamIDs::noteDivision } },
    { "Warm Plate", { ParamIDs::noteDivision } },
    { "Tape Echo", { ParamIDs::noteDivision } },
    { "Dreamy Whisper", { ParamIDs::delayTime, ParamIDs::chaosMode } },
    { "Analog Drift", { ParamIDs::delayTime, ParamIDs::chaosMode } },
    { "Shimmer Wash", { ParamIDs::delayTime, ParamIDs::chaosAmount, ParamIDs::chaosMode } },
    { "Classic Slapback",
      { ParamIDs::noteDivision,
        ParamIDs::chaosAmount,
        ParamIDs::chaosMode,
        ParamIDs::reverbTone,
        ParamIDs::reverbWidth } },
    { "Post-Rock Space", { ParamIDs::delayTime, ParamIDs::chaosMode } },
    { "Snare Throwback",
      { ParamIDs::delayTime,
        ParamIDs::chaosAmount,
        ParamIDs::chaosMode,
        ParamIDs::reverbTone,
        ParamIDs::reverbWidth } },
    { "Psycho Chaos FX", { ParamIDs::delayTime, ParamIDs::chaosMode, ParamIDs::reverbTone, ParamIDs::reverbWidth } },
    { "Stereo Doubler",
      { ParamIDs::noteDivision,
        ParamIDs::chaosAmount,
        ParamIDs::chaosMode,
        ParamIDs::reverbOnDry,
        ParamIDs::reverbDecay,
        ParamIDs::reverbTone,
        ParamIDs::reverbWidth } },
};
} // namespace

TEST (PresetFactoryBank, NamesOrderAndCoverage)
{
    const auto presets = PresetManager::makeFactoryPresets();
    // Both the bank built on its own and the one a processor owns must match the table's twelve
    // entries before any entry is indexed.
    ASSERT_EQ (presets.size(), bank.size());

    MorvaneEchoAudioProcessor processor;
    const auto& owned = processor.getPresetManager().getFactoryPresets();
    ASSERT_EQ (owned.size(), bank.size());

    for (size_t i = 0; i < bank.size(); ++i)
    {
        SCOPED_TRACE (bank[i].name);
        EXPECT_EQ (presets[i].name, bank[i].name);
        EXPECT_EQ (owned[i].name, bank[i].name);

        // Every parameter is either assigned exactly once or deliberately
        // left alone; a typo in an ID would show up as both.
        std::multiset<juce::String> listed;
        // A multiset, so an ID listed twice counts 2 and fails the exactly-once check below.
        for (const auto& [id, value] : presets[i].params)
        {
            EXPECT_NE (processor.apvts.getParameter (id), nullptr) << id;
            listed.insert (id);
        }

        for (const auto* id : ParamIDs::hostOrder)
            EXPECT_EQ (listed.count (id), bank[i].notListed.count (id) == 0 ? 1u : 0u) << id;
    }
}

TEST (PresetFactoryBank, ApplyingSetsListedParametersInOrderAndLeavesTheRest)
{
    for (int index = 0; index < static_cast<int> (bank.size()); ++index)
    {
        SCOPED_TRACE (bank[static_cast<size_t> (index)].name);
        MorvaneEchoAudioProcessor processor;
        auto& presets = processor.getPresetManager();
        const auto& preset = presets.getFactoryPresets()[static_cast<size_t> (index)];

        scramble (processor, 0.37f);
        const auto before = snapshot (processor);

        std::vector<juce::String> expectedEvents;
        // Each listed entry should reach the host as a begin, a value change and an end, in the
        // preset's own order, with nothing between or after.
        for (const auto& [id, value] : preset.params)
            expectedEvents.insert (expectedEvents.end(), { id + " begin", id + " value", id + " end" });

        HostEventRecorder recorder (processor);
        presets.applyFactoryPreset (index);

        EXPECT_EQ (recorder.events, expectedEvents);
        EXPECT_EQ (presets.currentFactoryIndex, index);

        for (const auto& [id, value] : preset.params)
        {
            const auto& range = parameter (processor, id).getNormalisableRange();
            // A preset value outside its range is expected clamped. Half the interval as tolerance
            // allows snapping on stepped parameters, 0.5 for an interval of 1, and demands exact
            // equality on continuous ones, whose interval is 0.
            EXPECT_NEAR (
                plainValue (processor, id), juce::jlimit (range.start, range.end, value), range.interval * 0.5f)
                << id;
        }

        // Unlisted parameters must keep the scrambled value, so the preset did not reset them to
        // defaults.
        for (const auto& id : bank[static_cast<size_t> (index)].notListed)
            EXPECT_EQ (plainValue (processor, id), before.at (id)) << id;
    }
}

TEST (PresetFactoryBank, LaterPresetsKeepWhatTheyDoNotListAndValuesAreClamped)
{
    struct Case
    {
        std::vector<const char*> applied;
        const char* id;
        float expected;
    };

    // In the first two rows, Stereo Doubler lists neither chaosAmount nor reverbDecay, so the 0.9
    // and 0.8 left by Psycho Chaos FX remain. Dreamy Whisper sets noteDivision to 9, and Init,
    // which leaves noteDivision alone, keeps it.
    const std::vector<Case> cases {
        { { "Psycho Chaos FX", "Stereo Doubler" }, ParamIDs::chaosAmount, 0.9f },
        { { "Psycho Chaos FX", "Stereo Doubler" }, ParamIDs::reverbDecay, 0.8f },
        { { "Shimmer Wash" }, ParamIDs::width, 100.0f },
        { { "Shimmer Wash" }, ParamIDs::reverbDecay, 5.0f },
        { { "Post-Rock Space" }, ParamIDs::reverbDecay, 5.0f },
        { { "Stereo Doubler" }, ParamIDs::width, 100.0f },
        { { "Dreamy Whisper", "Init" }, ParamIDs::noteDivision, 9.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.applied.back()) + " / " + c.id);
        MorvaneEchoAudioProcessor processor;
        auto& presets = processor.getPresetManager();
        const auto names = presets.getFactoryPresets();

        for (const auto* name : c.applied)
        {
            const auto found =
                std::find_if (names.begin(), names.end(), [&] (const auto& p) { return p.name == name; });
            ASSERT_NE (found, names.end());
            // The index is the found entry's distance from the start of the bank.
            presets.applyFactoryPreset (static_cast<int> (found - names.begin()));
        }

        EXPECT_NEAR (plainValue (processor, c.id), c.expected, 1.0e-4f);
    }
}

TEST (PresetFactoryBank, CurrentIndexFollowsEveryApplication)
{
    MorvaneEchoAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    // A fresh manager reports -1, meaning no factory preset has been applied.
    EXPECT_EQ (presets.currentFactoryIndex, -1);

    // Indices 0 to 11 select a preset and become current. 12, the first past the end, negatives
    // and the int extremes set the index to -1 rather than keeping the previous one.
    const std::vector<std::pair<int, int>> appliedAndExpected {
        { 0, 0 }, { 11, 11 },      { 12, -1 },      { 5, 5 },     { -1, -1 },
        { 3, 3 }, { INT_MIN, -1 }, { INT_MAX, -1 }, { 1000, -1 }, { 7, 7 },
    };

    for (const auto& [index, expected] : appliedAndExpected)
    {
        SCOPED_TRACE (index);
        const auto before = snapshot (processor);
        presets.applyFactoryPreset (index);
        EXPECT_EQ (presets.currentFactoryIndex, expected);

        if (expected < 0)
        {
            // An invalid index must not touch any parameter. Valid ones are not compared, since
            // they change values.
            EXPECT_EQ (snapshot (processor), before);
        }
    }
}
