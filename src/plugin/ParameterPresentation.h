#pragma once

#include "core/params/ParameterTable.h"

#include <array>
#include <cstddef>
#include <string_view>

/** What people see of each parameter, apart from what the engine needs of
    it: the unit of its plain value, how the window's value box shows and
    reads it, and where preset files list it. One row per parameter of
    ParameterTable, in the same host order and joined to it by ID; the
    checks at the end hold the two tables together at compile time. */
namespace ParameterPresentation
{
/** How the window's value box shows a continuous parameter. */
enum class Shown
{
    parameterText, // the parameter's own text, followed by its unit
    proportionAsPercent, // 0..1 as a percentage
    percent, // already a percentage
    plain, // two decimals, no unit
    seconds,
    decibels
};

/** What a number typed into the window's value box means: the number
    divided by `scale`, limited to low..high. A scale of 0 leaves typing to
    the parameter's own parsing. */
struct Typed
{
    double scale = 0.0, low = 0.0, high = 0.0;

    constexpr bool isSet() const noexcept { return scale != 0.0; }
};

struct Row
{
    const char* id;
    /** The plain value's unit, as the render tool lists it and the window
        shows it; empty for proportions, switches and choices. */
    const char* unit;
    Shown shown;
    Typed typed;
    /** Place in a preset file's list of values, which is part of the file
        format and differs from the host order. */
    int filePosition;
};

/** In host order, like ParameterTable::entries. */
inline constexpr std::array<Row, ParameterTable::entries.size()> rows { {
    { ParamIDs::delayTime, " ms", Shown::parameterText, {}, 0 },
    { ParamIDs::feedback, "", Shown::proportionAsPercent, { 100.0, 0.0, 0.95 }, 1 },
    { ParamIDs::delayTone, "", Shown::plain, {}, 2 },
    { ParamIDs::mix, "", Shown::proportionAsPercent, { 100.0, 0.0, 1.0 }, 3 },
    { ParamIDs::width, " %", Shown::percent, { 1.0, 0.0, 100.0 }, 4 },
    { ParamIDs::crossfeed, " %", Shown::percent, { 1.0, 0.0, 100.0 }, 5 },
    { ParamIDs::chaosAmount, "", Shown::plain, {}, 6 },
    { ParamIDs::chaosMode, "", Shown::plain, {}, 7 },
    { ParamIDs::syncEnabled, "", Shown::plain, {}, 8 },
    { ParamIDs::noteDivision, "", Shown::plain, {}, 9 },
    { ParamIDs::reverbOn, "", Shown::plain, {}, 10 },
    { ParamIDs::reverbMix, "", Shown::proportionAsPercent, { 100.0, 0.0, 1.0 }, 12 },
    { ParamIDs::reverbDecay, " s", Shown::seconds, {}, 13 },
    { ParamIDs::reverbTone, "", Shown::plain, {}, 14 },
    // Typing up to 120 is accepted; the knob's own range then stops at 100 %.
    { ParamIDs::reverbWidth, "", Shown::proportionAsPercent, { 100.0, 0.0, 1.2 }, 15 },
    { ParamIDs::reverbOnDry, "", Shown::plain, {}, 11 },
    { ParamIDs::outputTrim, " dB", Shown::decibels, { 1.0, -12.0, 12.0 }, 16 },
} };

/** The row of a parameter; only for IDs the table holds. */
constexpr const Row& rowFor (std::string_view id) { return rows[static_cast<size_t> (ParameterTable::indexOf (id))]; }

/** The IDs in the order preset files list them. */
constexpr std::array<const char*, rows.size()> fileOrder()
{
    std::array<const char*, rows.size()> order {};
    for (const auto& row : rows)
        order[static_cast<size_t> (row.filePosition)] = row.id;
    return order;
}

namespace Checks
{
    /** Every row names the parameter at its place in host order. */
    constexpr bool joinedById()
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (std::string_view (rows[i].id) != ParameterTable::entries[i].id)
                return false;
        return true;
    }

    /** The file positions are 0..count - 1, each once. */
    constexpr bool filePositionsArePlaces()
    {
        std::array<bool, rows.size()> taken {};
        for (const auto& row : rows)
        {
            if (row.filePosition < 0 || static_cast<size_t> (row.filePosition) >= rows.size())
                return false;
            if (taken[static_cast<size_t> (row.filePosition)])
                return false;
            taken[static_cast<size_t> (row.filePosition)] = true;
        }
        return true;
    }

    /** Switches and choices show their own text and take no typing rule. */
    constexpr bool onlyNumbersAreFormatted()
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (ParameterTable::entries[i].kind != ParameterTable::Kind::continuous
                && (rows[i].shown != Shown::plain || rows[i].typed.isSet() || std::string_view (rows[i].unit) != ""))
                return false;
        return true;
    }

    static_assert (joinedById(), "every presentation row must follow ParameterTable's host order");
    static_assert (filePositionsArePlaces(), "preset file positions must be a permutation of the parameters");
    static_assert (onlyNumbersAreFormatted(), "only continuous parameters have units, formats and typing rules");
} // namespace Checks
} // namespace ParameterPresentation
