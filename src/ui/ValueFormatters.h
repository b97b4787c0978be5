#pragma once

#include <juce_core/juce_core.h>

/** The texts the editor's value boxes show and the rule that reads typed
    numbers back. They change only what the window shows: the host keeps
    seeing each parameter's own text. */
namespace ValueFormatters
{
/** A proportion 0..1 shown as a percentage, e.g. 0.35 -> "35.00 %". */
juce::String percentOfUnit (double proportion);

/** A value that already is a percentage, e.g. 100 -> "100.00 %". */
juce::String percent (double value);

/** Two decimals and no unit, e.g. 0.7 -> "0.70". */
juce::String plain (double value);

/** Seconds, e.g. 0.5 -> "0.50 s". */
juce::String seconds (double value);

/** Decibels with an explicit sign for gains, e.g. "+3.50 dB", "-6.00 dB".
    Anything that would round to zero reads "0.00 dB", never "-0.00 dB". */
juce::String decibels (double value);

/** Reads typed text leniently: only digits, signs and decimal points count,
    so units and stray letters are ignored, and nothing usable reads as 0.
    The number is divided by `scale` (100 for boxes that show a proportion as
    a percentage) and limited to low..high. */
double parse (const juce::String& text, double scale, double low, double high);
} // namespace ValueFormatters
