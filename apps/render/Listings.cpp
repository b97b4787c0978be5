/*
 * Prints the two listings the command line offers, each from a processor built just for it.
 * Presets come from that processor's preset manager: factory names first, then the user preset
 * files without their extensions. Parameters follow the host order, one line each with the id, the
 * short name, the values accepted and the default. Plain ranges get their unit from the
 * presentation table.
 */
#include "Listings.h"

#include "Messages.h"

#include "plugin/ParameterPresentation.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <ostream>

namespace MorvaneRender
{
namespace
{
    /** The plain values' units, which the parameters themselves do not carry. */
    juce::String unitOf (const juce::String& id)
    {
        // An id the table lacks gives a negative index and so no unit, never an out-of-range row.
        const int index = ParameterTable::indexOf (id.toStdString());
        return index >= 0 ? juce::String (ParameterPresentation::rows[static_cast<size_t> (index)].unit)
                          : juce::String();
    }
} // namespace

void listPresets (std::ostream& out)
{
    MorvaneEchoAudioProcessor processor;
    auto& presets = processor.getPresetManager();

    out << "Factory presets:\n";
    for (const auto& preset : presets.getFactoryPresets())
        out << "  " << preset.name << "\n";

    out << "User presets (" << presets.getUserPresetDir().getFullPathName() << "):\n";
    const auto files = presets.getUserPresetFiles();
    if (files.isEmpty())
        out << "  (none)\n";
    for (const auto& file : files)
        out << "  " << file.getFileNameWithoutExtension() << "\n";
}

void listParameters (std::ostream& out)
{
    MorvaneEchoAudioProcessor processor;

    for (const auto* id : ParamIDs::hostOrder)
    {
        auto* param = processor.apvts.getParameter (id);
        if (param == nullptr)
            continue;

        const auto& range = param->getNormalisableRange();
        // The default is stored normalised, so it is mapped back into the plain range: 0.25 on a
        // range from 0 to 100 prints as 25.
        const auto defaultValue = param->convertFrom0to1 (param->getDefaultValue());

        juce::String values;
        // Switches and choices show their states rather than the numeric range. Choices A and B
        // list as "0 A, 1 B".
        if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
        {
            values = "0 (off) or 1 (on)";
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
        {
            juce::StringArray names;
            for (int i = 0; i < choice->choices.size(); ++i)
                names.add (juce::String (i) + " " + choice->choices[i]);
            values = names.joinIntoString (", ");
        }
        else
        {
            values = plainNumber (range.start) + " to " + plainNumber (range.end) + unitOf (id);
        }

        // The name is cut to 32 characters. Ids and names longer than 14 push the later columns
        // right.
        out << juce::String (id).paddedRight (' ', 14) << param->getName (32).paddedRight (' ', 14) << values
            << " (default " << plainNumber (defaultValue) << ")\n";
    }
}
} // namespace MorvaneRender
