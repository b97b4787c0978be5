/*
 * Tests the parameter set the audio processor publishes through JUCE: the fixture builds a fresh
 * processor per test and binds its value-tree state, and each test looks parameters up by id to
 * check host order and names, ranges and defaults, choices and switches, clamping at the ends,
 * skewed knob positions, displayed text and how typed text is read.
 */
#include "TestHelpers.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct FloatParamCase
{
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
};

// Range fields follow NormalisableRange (start, end, interval, skew) plus the plain default;
// interval and skew are compared with exact equality, so they must match the definitions exactly.
constexpr FloatParamCase floatParams[] = {
    { ParamIDs::delayTime, "Delay Time", 1.0f, 2000.0f, 0.01f, 0.3f, 450.0f },
    { ParamIDs::feedback, "Feedback", 0.0f, 0.95f, 0.0001f, 0.6f, 0.35f },
    { ParamIDs::delayTone, "Delay Tone", 0.0f, 1.0f, 0.0001f, 1.0f, 0.7f },
    { ParamIDs::mix, "Mix", 0.0f, 1.0f, 0.0001f, 1.0f, 0.35f },
    { ParamIDs::width, "Width", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f },
    { ParamIDs::crossfeed, "Crossfeed", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
    { ParamIDs::chaosAmount, "Chaos Amount", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { ParamIDs::reverbMix, "Rev Mix", 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f },
    { ParamIDs::reverbDecay, "Rev Decay", 0.1f, 5.0f, 0.0001f, 0.5f, 0.5f },
    { ParamIDs::reverbTone, "Rev Tone", 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f },
    { ParamIDs::reverbWidth, "Rev Width", 0.0f, 1.0f, 0.0001f, 1.0f, 1.0f },
    { ParamIDs::outputTrim, "Output Trim", -12.0f, 12.0f, 0.01f, 1.0f, 0.0f },
};

class ParameterSet : public testing::Test
{
protected:
    MorvaneEchoAudioProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.apvts;
};

TEST_F (ParameterSet, HostSeesSeventeenInLayoutOrder)
{
    const auto& params = processor.getParameters();
    // ASSERT so the loop below can index seventeen entries without running off the list.
    ASSERT_EQ (params.size(), 17);

    const char* names[] = { "Delay Time",   "Feedback",   "Delay Tone", "Mix",           "Width",      "Crossfeed",
                            "Chaos Amount", "Chaos Mode", "Sync",       "Note Division", "Plate",      "Rev Mix",
                            "Rev Decay",    "Rev Tone",   "Rev Width",  "Rev Dry",       "Output Trim" };

    for (int i = 0; i < 17; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        // Host order is not file order: here Rev Dry comes after Rev Width, while the preset file
        // lists reverbOnDry right after reverbOn.
        EXPECT_EQ (withId->getParameterID(), juce::String (ParamIDs::hostOrder[(size_t) i]));
        EXPECT_EQ (withId->getName (100), juce::String (names[i]));
        EXPECT_EQ (withId->getVersionHint(), 0);
        EXPECT_EQ (withId->getLabel(), juce::String());
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
    }
}

TEST_F (ParameterSet, FloatRangesAndDefaults)
{
    for (const auto& c : floatParams)
    {
        SCOPED_TRACE (c.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (state.getParameter (c.id));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->range.start, c.start);
        EXPECT_EQ (p->range.end, c.end);
        EXPECT_EQ (p->range.interval, c.interval);
        EXPECT_EQ (p->range.skew, c.skew);
        EXPECT_FALSE (p->range.symmetricSkew);
        EXPECT_FLOAT_EQ (p->get(), c.defaultValue);
        // Also checks that the normalised default maps back to the same plain default.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()),
                         c.defaultValue);
    }
}

TEST_F (ParameterSet, SwitchesAndChoices)
{
    auto* chaosMode = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (ParamIDs::chaosMode));
    auto* division = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (ParamIDs::noteDivision));
    ASSERT_NE (chaosMode, nullptr);
    ASSERT_NE (division, nullptr);

    EXPECT_EQ (chaosMode->choices, juce::StringArray ({ "Charm", "Obsession" }));
    EXPECT_EQ (chaosMode->getIndex(), 0);
    // Normalised 1.0 selects the last of the two choices.
    chaosMode->setValueNotifyingHost (1.0f);
    EXPECT_EQ (chaosMode->getCurrentChoiceName(), "Obsession");

    EXPECT_EQ (division->choices.size(), 16);
    // Index 4 of the sixteen divisions is the default and shows as 1/4; convertTo0to1 (15.0f)
    // below selects the last one, the dotted 1/32.
    EXPECT_EQ (division->getIndex(), 4);
    EXPECT_EQ (division->getCurrentValueAsText(), "1/4");
    division->setValueNotifyingHost (division->convertTo0to1 (15.0f));
    EXPECT_EQ (division->getCurrentValueAsText(), "1/32.");

    struct BoolCase
    {
        const char* id;
        bool defaultOn;
    };
    for (auto c : { BoolCase { ParamIDs::syncEnabled, true },
                    BoolCase { ParamIDs::reverbOn, true },
                    BoolCase { ParamIDs::reverbOnDry, false } })
    {
        auto* p = dynamic_cast<juce::AudioParameterBool*> (state.getParameter (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->get(), c.defaultOn) << c.id;
    }
}

TEST_F (ParameterSet, EndsAndOutOfRangeValuesClamp)
{
    auto* feedback = state.getParameter (ParamIDs::feedback);
    // Normalised 1.0 maps to the range end 0.95; below, 0.0 maps to the start of 1 ms.
    feedback->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (TestHelpers::getPlain (state, ParamIDs::feedback), 0.95f);

    auto* delayTime = state.getParameter (ParamIDs::delayTime);
    delayTime->setValueNotifyingHost (0.0f);
    EXPECT_FLOAT_EQ (TestHelpers::getPlain (state, ParamIDs::delayTime), 1.0f);

    // Plain values beyond the range clamp to its ends: 120 gives 100 for width, -40 gives -12 dB
    // for trim.
    TestHelpers::setPlain (state, ParamIDs::width, 120.0f);
    EXPECT_FLOAT_EQ (TestHelpers::getPlain (state, ParamIDs::width), 100.0f);
    TestHelpers::setPlain (state, ParamIDs::outputTrim, -40.0f);
    EXPECT_FLOAT_EQ (TestHelpers::getPlain (state, ParamIDs::outputTrim), -12.0f);
}

TEST_F (ParameterSet, SkewsPlaceDefaultsWhereTheKnobShowsThem)
{
    struct Case
    {
        const char* id;
        float plain, normalised;
    };
    // JUCE maps plain to normalised as ((plain - start) / (end - start)) ^ skew: delay time (449 /
    // 1999) ^ 0.3 is about 0.64, decay (0.4 / 4.9) ^ 0.5 about 0.29, feedback (0.35 / 0.95) ^ 0.6
    // about 0.55.
    for (auto c : { Case { ParamIDs::delayTime, 450.0f, 0.64f },
                    Case { ParamIDs::reverbDecay, 0.5f, 0.29f },
                    Case { ParamIDs::feedback, 0.35f, 0.55f } })
    {
        auto* p = state.getParameter (c.id);
        EXPECT_NEAR (p->convertTo0to1 (c.plain), c.normalised, 0.01f) << c.id;
    }

    auto* decay = state.getParameter (ParamIDs::reverbDecay);
    EXPECT_NEAR (decay->convertFrom0to1 (decay->convertTo0to1 (0.5f)), 0.5f, 0.0001f);
}

TEST_F (ParameterSet, TextShowsAsManyDecimalsAsTheInterval)
{
    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };
    // Decimals follow the interval: 0.01 gives two, 0.001 three, 0.0001 four.
    for (auto c : { Case { ParamIDs::delayTime, 450.0f, "450.00" },
                    Case { ParamIDs::chaosAmount, 0.25f, "0.250" },
                    Case { ParamIDs::feedback, 0.35f, "0.3500" },
                    Case { ParamIDs::outputTrim, -6.0f, "-6.00" } })
    {
        auto* p = state.getParameter (c.id);
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.plain), 100), juce::String (c.text)) << c.id;
    }
}

TEST_F (ParameterSet, HostTextReadsAsItsLeadingNumber)
{
    // Hosts pass on whatever their users type. Text with no number reads
    // as 0, a number with an exponent beyond an int too; JUCE's own readers
    // would overflow on those (and on "-2147483648" for a switch).
    struct Case
    {
        const char* id;
        const char* text;
        float plain;
    };
    // "1e400" overflows to infinity and clamps to the top of width, "-inf" to the bottom of trim.
    // For switches these cases pin that "0.5" and "inf" read as off while "2e3" and "-2147483648"
    // read as on, and words other than "On" read as off.
    for (auto c : { Case { ParamIDs::mix, "0.5", 0.5f },
                    Case { ParamIDs::delayTime, " 300ms", 300.0f },
                    Case { ParamIDs::outputTrim, "-6 dB", -6.0f },
                    Case { ParamIDs::mix, "abc", 0.0f },
                    Case { ParamIDs::width, "nan", 0.0f },
                    Case { ParamIDs::width, "1e400", 100.0f },
                    Case { ParamIDs::outputTrim, "-inf", -12.0f },
                    Case { ParamIDs::width, "1E99999999999", 0.0f },
                    Case { ParamIDs::syncEnabled, "On", 1.0f },
                    Case { ParamIDs::syncEnabled, "no", 0.0f },
                    Case { ParamIDs::reverbOn, "1", 1.0f },
                    Case { ParamIDs::reverbOn, "0.5", 0.0f },
                    Case { ParamIDs::reverbOn, "-2147483648", 1.0f },
                    Case { ParamIDs::reverbOnDry, "2e3", 1.0f },
                    Case { ParamIDs::reverbOnDry, "inf", 0.0f },
                    Case { ParamIDs::reverbOnDry, "maybe", 0.0f } })
    {
        auto* p = state.getParameter (c.id);
        // getValueForText gives a normalised value; convertFrom0to1 turns it back into the plain
        // value compared here.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.text)), c.plain, 1.0e-4f)
            << c.id << " '" << c.text << "'";
    }
}
} // namespace
