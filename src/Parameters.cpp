#include "Parameters.h"

#include "ParameterTable.h"

namespace Parameters
{
namespace
{
    // Version hint 0: the parameter set has not changed since the first
    // release, and hosts key automation on the ID alone.
    juce::ParameterID idOf (const char* id) { return { id, 0 }; }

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
                    idOf (entry.id), entry.name, entry.defaultValue > 0.5f);
            case Kind::choice:
                return std::make_unique<juce::AudioParameterChoice> (
                    idOf (entry.id), entry.name, namesOf (entry), static_cast<int> (entry.defaultValue));
            case Kind::continuous: break;
        }

        return std::make_unique<juce::AudioParameterFloat> (
            idOf (entry.id),
            entry.name,
            juce::NormalisableRange<float> { entry.start, entry.end, entry.interval, entry.skew },
            entry.defaultValue);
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
