#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

/** Numbers read from text that comes from outside: preset files, saved
    states, hosts, what the user types, the command line.

    None of that text goes to juce::String::getDoubleValue, getFloatValue or
    getIntValue: the first two count an exponent's digits in an int, which a
    long exponent overflows, and getIntValue negates "-2147483648" as an
    int; both are undefined behaviour. */
namespace NumberText
{
/** The number `text` starts with, in the syntax juce::String::getDoubleValue
    reads: white space first is skipped, then an optional sign, then "nan"
    or "inf" in any case, or digits with at most one decimal point and an
    optional exponent ("e", a sign, digits); whatever follows is ignored. A
    value beyond the double range reads as an infinity, one too small as
    zero. The digits are rounded correctly, where JUCE keeps only the first
    18 (zeros after the decimal point among them, so it misreads the 17th
    digit of 0.0055124873761087656) and reads any exponent below -308 as
    zero.

    Empty when the text does not start with a number, and when an
    exponent's digits exceed what an int holds: no writer of numbers
    produces such an exponent, so it is damage rather than a magnitude. */
std::optional<double> leading (std::string_view text) noexcept;
std::optional<double> leading (const juce::String& text) noexcept;

/** The whole text, less white space around it, as one finite number:
    "12abc", "", "nan" and "1e400" are not. */
std::optional<double> whole (std::string_view text) noexcept;
std::optional<double> whole (const juce::String& text) noexcept;

/** A number narrowed to the float a parameter takes: NaN, which no range
    conversion can clamp, becomes 0; anything beyond the float range
    saturates, to be clamped to the parameter's range later. */
float toParameterFloat (double value) noexcept;
} // namespace NumberText
