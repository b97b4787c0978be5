/*
 * Formats quoted names, rates and plain parameter values for the tool's messages.
 */
#include "Messages.h"

#include <cmath>

namespace MorvaneRender
{
juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

juce::String hertz (double rate)
{
    if (rate == std::floor (rate) && std::abs (rate) < 1.0e15)
        return juce::String (static_cast<juce::int64> (rate)) + " Hz";
    return juce::String (rate, 3) + " Hz";
}

juce::String plainNumber (float value)
{
    // Zeros go first, then a bare point: 1.5000 becomes 1.5, and 2.0000 becomes 2.
    return juce::String (value, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}
} // namespace MorvaneRender
