/*
 * Tests NumberText's three readers. leading takes the number a text starts with, ignoring what
 * follows, and gives nothing when no number starts the text or the exponent does not fit an int.
 * whole accepts only a text that is one finite number, surrounding whitespace allowed.
 * toParameterFloat narrows a double to float, saturating at float's largest magnitude and taking
 * NaN as zero. A table of expected readings is checked exactly, and another test compares leading
 * with juce::String::getDoubleValue over fixed and random texts.
 */
#include "core/text/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace
{
// NaN never equals itself, so expectations that hold it need same() instead of ==.
constexpr auto inf = std::numeric_limits<double>::infinity();
constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

/** Equal, NaN included. */
bool same (std::optional<double> a, std::optional<double> b)
{
    // One empty and one filled differ, and two empties are equal. NaN equals only NaN, and
    // everything else uses ==, which lets "-0" match its expected 0.0.
    if (a.has_value() != b.has_value())
        return false;
    if (! a.has_value())
        return true;
    if (std::isnan (*a) || std::isnan (*b))
        return std::isnan (*a) && std::isnan (*b);
    return *a == *b;
}

std::string describe (std::optional<double> v)
{
    if (! v.has_value())
        return "nothing";
    char text[64];
    // Seventeen significant digits are enough to tell any two doubles apart in a failure message.
    std::snprintf (text, sizeof text, "%.17g", *v);
    return text;
}

struct Case
{
    std::string text;
    std::optional<double> expected;
};

// "1" followed by these zeros is 1e400 and must overflow to infinity. "0." followed by them and
// then "1e400" is 1e-401 times 1e400, which is 0.1, so the reader must combine mantissa and
// exponent before deciding on overflow.
const std::string manyZeros (400, '0');

// Leading whitespace is skipped, one sign is taken and trailing text is ignored. 2147483647 is the
// largest int exponent and still gives a magnitude, while 2147483648 is one beyond it.
const Case leadingCases[] = {
    { "0.5", 0.5 },
    { "  -12.25xyz", -12.25 },
    { "\t+3 dB", 3.0 },
    { ".5", 0.5 },
    { "5.", 5.0 },
    { "-0", 0.0 },
    { "1e3", 1000.0 },
    { "1E+3", 1000.0 },
    { "2.5e-1", 0.25 },
    // An "e" with no digits after it is not part of the number.
    { "1e", 1.0 },
    { "1e+x", 1.0 },
    { "nan", nan },
    { "-NaN", nan },
    { "Infinity", inf },
    { "-inf", -inf },
    // Beyond the double range: infinities and zeros, as JUCE reads them.
    { "1e400", inf },
    { "-1e400", -inf },
    { "1e-400", 0.0 },
    { "1" + manyZeros, inf },
    { "0." + manyZeros + "1e400", 0.1 },
    { "4.9406564584124654e-324", std::numeric_limits<double>::denorm_min() },
    { "1e2147483647", inf },
    { "1e-2147483647", 0.0 },
    // An exponent an int cannot hold is damage, not a magnitude.
    { "1e2147483648", std::nullopt },
    { "1E99999999999", std::nullopt },
    { "0.01111111111111111111111111E11111105555\xbf"
      "119111111",
      std::nullopt },
    // No number at the start.
    { "", std::nullopt },
    { "abc", std::nullopt },
    { ".", std::nullopt },
    { "-", std::nullopt },
    { "e5", std::nullopt },
    { "+-5", std::nullopt },
    { "na", std::nullopt },
};

TEST (NumberText, LeadingReadsTheNumberTheTextStartsWith)
{
    for (const auto& c : leadingCases)
    {
        const auto got = NumberText::leading (std::string_view (c.text));
        EXPECT_TRUE (same (got, c.expected))
            << "'" << c.text << "' read as " << describe (got) << ", expected " << describe (c.expected);
    }
}

TEST (NumberText, LeadingAgreesWithJuceWhereJuceIsDefined)
{
    // Files and states written by any JUCE program read back as JUCE reads
    // them, to within JUCE's own rounding: it keeps 18 digits, zeros after
    // the point among them. Left out: exponents beyond an int, where JUCE's
    // reading is undefined, and values below 1e-308, which JUCE reads as 0.
    std::vector<std::string> texts { "0.5",  "  -12.25xyz", "\t+3 dB", ".5",     "5.",  "-0",   "1e3",
                                     "1E+3", "2.5e-1",      "1e",      "1e+x",   "nan", "-NaN", "Infinity",
                                     "-inf", "1e400",       "-1e400",  "1e-400", "",    "abc",  ".",
                                     "-",    "e5",          "+-5",     "na" };

    // A fixed seed makes the random texts the same on every run.
    juce::Random random (16);
    for (int i = 0; i < 2000; ++i)
    {
        // The value lies between minus and plus one half, scaled by ten to a power from about
        // minus three hundred to three hundred.
        const double value = (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt ({ -300, 300 }));
        char text[64];
        // %.17g gives every digit and uses exponent form for large and small values. %.6f gives
        // fixed decimals, so tiny values become "0.000000" and huge ones long digit strings.
        // JUCE's own formatting is added as well.
        std::snprintf (text, sizeof text, i % 2 == 0 ? "%.17g" : "%.6f", value);
        texts.emplace_back (text);
        texts.push_back (juce::String (value).toStdString());
    }

    for (const auto& text : texts)
    {
        const double juceReads = juce::String (text).getDoubleValue();
        // JUCE reads a text with no number as 0, so nothing is compared as 0.
        const auto got = NumberText::leading (std::string_view (text)).value_or (0.0);
        // Finite readings may differ by a relative 1e-15: for 1000 that is 1e-12, and for 0
        // nothing. Infinities and NaN must match exactly.
        const bool agrees = std::isfinite (juceReads) ? std::abs (got - juceReads) <= 1.0e-15 * std::abs (juceReads)
                                                      : same (got, juceReads);
        EXPECT_TRUE (agrees) << "'" << text << "': " << describe (got) << " where JUCE reads " << describe (juceReads);
    }
}

TEST (NumberText, WholeTakesOnlyTextThatIsOneFiniteNumber)
{
    // A trailing unit such as "ms", whitespace alone, a bare "e", NaN, infinity, overflow and hex
    // notation each make the text unacceptable.
    const Case cases[] = {
        { "42", 42.0 },
        { " -0.25\n", -0.25 },
        { "1e-3", 0.001 },
        { "12abc", std::nullopt },
        { "300ms", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "1e", std::nullopt },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
        { "1e400", std::nullopt },
        { "1e99999999999", std::nullopt },
        { "0x10", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto got = NumberText::whole (std::string_view (c.text));
        EXPECT_TRUE (same (got, c.expected)) << "'" << c.text << "' read as " << describe (got);
    }
}

TEST (NumberText, ParameterFloatsSaturateAndTakeNaNAsZero)
{
    constexpr auto largest = std::numeric_limits<float>::max();
    // 1e300 is beyond float's range and saturates like infinity; NaN becomes 0.
    const std::pair<double, float> cases[] = {
        { 0.25, 0.25f }, { -7.5, -7.5f }, { 1e300, largest }, { inf, largest }, { -inf, -largest }, { nan, 0.0f },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (NumberText::toParameterFloat (value), expected) << value;
}
} // namespace
