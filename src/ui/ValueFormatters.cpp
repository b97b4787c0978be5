/*
 * Turns parameter values into the two-decimal, unit-suffixed texts of the editor's value boxes,
 * and reads typed text back into a limited value.
 */
#include "ValueFormatters.h"

#include "core/text/NumberText.h"

#include <cmath>

namespace ValueFormatters
{
namespace
{
    juce::String twoDecimals (double value) { return juce::String (value, 2); }
} // namespace

juce::String percentOfUnit (double proportion) { return twoDecimals (proportion * 100.0) + " %"; }

juce::String percent (double value) { return twoDecimals (value) + " %"; }

juce::String plain (double value) { return twoDecimals (value); }

juce::String seconds (double value) { return twoDecimals (value) + " s"; }

juce::String decibels (double value)
{
    // Two decimals would write a tiny negative trim as "-0.00".
    if (std::abs (value) < 0.005)
        return "0.00 dB";

    // Negatives carry their own minus, so only gains get a sign added: 3.5 reads "+3.50 dB".
    return (value > 0.0 ? "+" : "") + twoDecimals (value) + " dB";
}

double parse (const juce::String& text, double scale, double low, double high)
{
    const auto number = NumberText::leading (text.trim().retainCharacters ("-+.0123456789")).value_or (0.0);
    // For example, "35 %" with scale 100 and range 0..1 keeps "35", reads 35 and gives 0.35.
    return juce::jlimit (low, high, number / scale);
}
} // namespace ValueFormatters
