#include "Parameters.h"

#include "NumberText.h"
#include "dsp/NoteDivision.h"

#include <cmath>

namespace Parameters
{
namespace
{
    // Version hint 0: the parameter set has not changed since the first
    // release, and hosts key automation on the ID alone.
    juce::ParameterID idOf (const char* id) { return { id, 0 }; }

    // Hosts hand over whatever text their users type. JUCE's own readers
    // would take it to String::getFloatValue and getIntValue, which can
    // overflow (see NumberText); these read it the same way without that.

    /** A leading number, as JUCE reads one; no number, or NaN, reads as 0. */
    float plainFromText (const juce::String& text)
    {
        return NumberText::toParameterFloat (NumberText::leading (text).value_or (0.0));
    }

    /** JUCE's words for on and off, then any leading number whose whole part
        is not 0 means on. */
    bool switchFromText (const juce::String& text)
    {
        const auto word = text.toLowerCase();
        for (const auto* on : { "on", "yes", "true" })
            if (word == TRANS (on))
                return true;
        for (const auto* off : { "off", "no", "false" })
            if (word == TRANS (off))
                return false;

        const auto number = NumberText::leading (text);
        return number.has_value() && std::isfinite (*number) && std::trunc (*number) != 0.0;
    }

    std::unique_ptr<juce::AudioParameterBool> makeSwitch (const char* id, const char* name, bool defaultValue)
    {
        return std::make_unique<juce::AudioParameterBool> (
            idOf (id),
            name,
            defaultValue,
            juce::AudioParameterBoolAttributes().withValueFromStringFunction (switchFromText));
    }

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id,
                                                          const char* name,
                                                          float start,
                                                          float end,
                                                          float interval,
                                                          float skew,
                                                          float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (
            idOf (id),
            name,
            juce::NormalisableRange<float> { start, end, interval, skew },
            defaultValue,
            juce::AudioParameterFloatAttributes().withValueFromStringFunction (plainFromText));
    }
} // namespace

juce::StringArray chaosModeNames() { return { "Charm", "Obsession" }; }

juce::StringArray noteDivisionNames()
{
    juce::StringArray names;
    for (const auto* label : NoteDivision::labels)
        names.add (label);
    return names;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    using namespace ParamIDs;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat (delayTime, "Delay Time", 1.0f, 2000.0f, 0.01f, 0.3f, 450.0f));
    layout.add (makeFloat (feedback, "Feedback", 0.0f, 0.95f, 0.0001f, 0.6f, 0.35f));
    layout.add (makeFloat (delayTone, "Delay Tone", 0.0f, 1.0f, 0.0001f, 1.0f, 0.7f));
    layout.add (makeFloat (mix, "Mix", 0.0f, 1.0f, 0.0001f, 1.0f, 0.35f));
    layout.add (makeFloat (width, "Width", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f));
    layout.add (makeFloat (crossfeed, "Crossfeed", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f));
    layout.add (makeFloat (chaosAmount, "Chaos Amount", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (chaosMode), "Chaos Mode", chaosModeNames(), 0));
    layout.add (makeSwitch (syncEnabled, "Sync", true));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        idOf (noteDivision), "Note Division", noteDivisionNames(), NoteDivision::quarterNoteIndex));
    layout.add (makeSwitch (reverbOn, "Plate", true));
    layout.add (makeFloat (reverbMix, "Rev Mix", 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f));
    layout.add (makeFloat (reverbDecay, "Rev Decay", 0.1f, 5.0f, 0.0001f, 0.5f, 0.5f));
    layout.add (makeFloat (reverbTone, "Rev Tone", 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f));
    layout.add (makeFloat (reverbWidth, "Rev Width", 0.0f, 1.0f, 0.0001f, 1.0f, 1.0f));
    layout.add (makeSwitch (reverbOnDry, "Rev Dry", false));
    layout.add (makeFloat (outputTrim, "Output Trim", -12.0f, 12.0f, 0.01f, 1.0f, 0.0f));

    return layout;
}
} // namespace Parameters
