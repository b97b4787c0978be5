#include "Parameters.h"

#include "core/params/ParameterTable.h"
#include "core/text/NumberText.h"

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

    juce::StringArray namesOf (const ParameterTable::Entry& entry)
    {
        juce::StringArray names;
        for (int i = 0; i < entry.numChoices; ++i)
            names.add (entry.choiceNames[i]);
        return names;
    }

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterTable::Entry& entry)
    {
        using Kind = ParameterTable::Kind;

        switch (entry.kind)
        {
            case Kind::toggle:
                return std::make_unique<juce::AudioParameterBool> (
                    idOf (entry.id),
                    entry.name,
                    entry.defaultValue > 0.5f,
                    juce::AudioParameterBoolAttributes().withValueFromStringFunction (switchFromText));
            case Kind::choice:
                return std::make_unique<juce::AudioParameterChoice> (
                    idOf (entry.id), entry.name, namesOf (entry), static_cast<int> (entry.defaultValue));
            case Kind::continuous: break;
        }

        return std::make_unique<juce::AudioParameterFloat> (
            idOf (entry.id),
            entry.name,
            juce::NormalisableRange<float> { entry.start, entry.end, entry.interval, entry.skew },
            entry.defaultValue,
            juce::AudioParameterFloatAttributes().withValueFromStringFunction (plainFromText));
    }
} // namespace

juce::StringArray chaosModeNames() { return namesOf (ParameterTable::entryFor (ParamIDs::chaosMode)); }

juce::StringArray noteDivisionNames() { return namesOf (ParameterTable::entryFor (ParamIDs::noteDivision)); }

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& entry : ParameterTable::entries)
        layout.add (makeParameter (entry));

    return layout;
}
} // namespace Parameters
