#pragma once

#include <juce_core/juce_core.h>

/** How the tool writes the values its messages name, in one place, so that
    every message quotes a name or states a rate the same way. */
namespace MorvaneRender
{
/** A name or a value from the user, between single quotes. */
juce::String quoted (const juce::String& text);

/** A rate as a reader reports it: whole numbers without a fraction or an
    exponent, so the user sees the number the file declares. */
juce::String hertz (double rate);

/** A parameter's plain value with at most four decimals and no trailing
    zeros. */
juce::String plainNumber (float value);
} // namespace MorvaneRender
