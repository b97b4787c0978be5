#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace NumberText
{
namespace
{
    bool isSpace (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    bool startsWithWord (std::string_view text, size_t at, const char (&word)[4]) noexcept
    {
        if (text.size() - at < 3)
            return false;

        for (size_t i = 0; i < 3; ++i)
            if ((text[at + i] | 0x20) != word[i])
                return false;

        return true;
    }

    struct Reading
    {
        double value = 0.0;
        size_t end = 0; // one past the last character of the number
    };

    std::optional<Reading> read (std::string_view text) noexcept
    {
        constexpr auto infinity = std::numeric_limits<double>::infinity();
        const size_t n = text.size();
        size_t i = 0;

        while (i < n && isSpace (text[i]))
            ++i;

        bool negative = false;
        if (i < n && (text[i] == '-' || text[i] == '+'))
            negative = text[i++] == '-';

        if (startsWithWord (text, i, "nan"))
            return Reading { std::numeric_limits<double>::quiet_NaN(), i + 3 };

        if (startsWithWord (text, i, "inf"))
            return Reading { negative ? -infinity : infinity, i + 3 };

        // Where the first significant digit stands: how many digits come
        // before the decimal point from it, or minus how many zeros follow
        // the point before it. With the exponent this tells a number too
        // large for a double from one too small.
        const size_t mantissaStart = i;
        size_t numDigits = 0;
        int64_t position = 0;
        bool significant = false;

        for (; i < n && isDigit (text[i]); ++i, ++numDigits)
        {
            significant = significant || text[i] != '0';
            if (significant)
                ++position;
        }

        if (i < n && text[i] == '.')
            for (++i; i < n && isDigit (text[i]); ++i, ++numDigits)
            {
                if (! significant && text[i] == '0')
                    --position;
                significant = significant || text[i] != '0';
            }

        if (numDigits == 0)
            return std::nullopt;

        size_t end = i;
        int64_t exponent = 0;

        // An "e" with no digits after it is not part of the number.
        if (i < n && (text[i] == 'e' || text[i] == 'E'))
        {
            size_t j = i + 1;
            const bool negativeExponent = j < n && text[j] == '-';
            if (j < n && (text[j] == '-' || text[j] == '+'))
                ++j;

            if (j < n && isDigit (text[j]))
            {
                for (; j < n && isDigit (text[j]); ++j)
                {
                    exponent = exponent * 10 + (text[j] - '0');
                    if (exponent > std::numeric_limits<int>::max())
                        return std::nullopt;
                }

                if (negativeExponent)
                    exponent = -exponent;
                end = j;
            }
        }

        // from_chars reads without regard to the locale and rounds
        // correctly; it leaves the value alone when it is out of range.
        double value = 0.0;
        const auto [last, error] = std::from_chars (text.data() + mantissaStart, text.data() + end, value);

        if (error == std::errc::result_out_of_range)
            value = position + exponent > 0 ? infinity : 0.0;
        else if (error != std::errc() || last != text.data() + end)
            return std::nullopt;

        return Reading { negative ? -value : value, end };
    }

    std::string_view viewOf (const juce::String& text) noexcept
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
} // namespace

std::optional<double> leading (std::string_view text) noexcept
{
    if (const auto reading = read (text))
        return reading->value;

    return std::nullopt;
}

std::optional<double> leading (const juce::String& text) noexcept { return leading (viewOf (text)); }

std::optional<double> whole (std::string_view text) noexcept
{
    while (! text.empty() && isSpace (text.back()))
        text.remove_suffix (1);

    const auto reading = read (text);
    if (! reading || reading->end != text.size() || ! std::isfinite (reading->value))
        return std::nullopt;

    return reading->value;
}

std::optional<double> whole (const juce::String& text) noexcept { return whole (viewOf (text)); }

float toParameterFloat (double value) noexcept
{
    if (std::isnan (value))
        return 0.0f;

    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
    return static_cast<float> (value < -largest ? -largest : (value > largest ? largest : value));
}
} // namespace NumberText
