#pragma once

// The table needs the IDs, and EngineControls complete for the controls its
// rows fill; those two headers include this one in turn, so that whoever
// includes any of the three sees the host order and the controls' defaults.
#include "ParamIDs.h"
#include "dsp/EngineControls.h"
#include "dsp/NoteDivision.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

/** Every parameter, once: what hosts see of it (ID, name, range, default,
    kind), how the window and the render tool show it, where preset files
    list it and which engine control it fills. The plug-in's layout, its
    live values, the engine's defaults, the preset file order, the render
    tool's units and the window's value boxes are all derived from it. */
namespace ParameterTable
{
enum class Kind
{
    continuous,
    toggle,
    choice
};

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

inline constexpr std::array<const char*, 2> chaosModeNames { "Charm", "Obsession" };

struct Entry
{
    const char* id;
    const char* name;
    Kind kind;
    // The plain range; switches run 0..1 and choices 0..count - 1.
    float start, end, interval, skew;
    float defaultValue;
    const char* const* choiceNames;
    int numChoices;
    /** The plain value's unit, as the render tool lists it and the window
        shows it; empty for proportions, switches and choices. */
    const char* unit;
    Shown shown;
    Typed typed;
    /** Place in a preset file's list of values, which is part of the file
        format and differs from the host order. */
    int filePosition;
    // The engine control the parameter fills; one of the three, by kind.
    float EngineControls::*number;
    bool EngineControls::*toggle;
    int EngineControls::*choice;
};

namespace Rows
{
    struct Range
    {
        float start, end, interval, skew;
    };

    constexpr Entry continuous (const char* id,
                                const char* name,
                                Range range,
                                float defaultValue,
                                const char* unit,
                                Shown shown,
                                Typed typed,
                                int filePosition,
                                float EngineControls::*control)
    {
        return { id,         name,         Kind::continuous, range.start, range.end, range.interval,
                 range.skew, defaultValue, nullptr,          0,           unit,      shown,
                 typed,      filePosition, control,          nullptr,     nullptr };
    }

    constexpr Entry
        toggle (const char* id, const char* name, bool defaultOn, int filePosition, bool EngineControls::*control)
    {
        return { id,      name, Kind::toggle, 0.0f,         1.0f,     1.0f,         1.0f,    defaultOn ? 1.0f : 0.0f,
                 nullptr, 0,    "",           Shown::plain, Typed {}, filePosition, nullptr, control,
                 nullptr };
    }

    template <size_t numNames>
    constexpr Entry choice (const char* id,
                            const char* name,
                            const std::array<const char*, numNames>& names,
                            int defaultIndex,
                            int filePosition,
                            int EngineControls::*control)
    {
        return { id,
                 name,
                 Kind::choice,
                 0.0f,
                 static_cast<float> (numNames - 1),
                 1.0f,
                 1.0f,
                 static_cast<float> (defaultIndex),
                 names.data(),
                 static_cast<int> (numNames),
                 "",
                 Shown::plain,
                 Typed {},
                 filePosition,
                 nullptr,
                 nullptr,
                 control };
    }
} // namespace Rows

/** In host order. */
inline constexpr std::array<Entry, 17> entries { {
    Rows::continuous (ParamIDs::delayTime,
                      "Delay Time",
                      { 1.0f, 2000.0f, 0.01f, 0.3f },
                      450.0f,
                      " ms",
                      Shown::parameterText,
                      {},
                      0,
                      &EngineControls::delayTimeMs),
    Rows::continuous (ParamIDs::feedback,
                      "Feedback",
                      { 0.0f, 0.95f, 0.0001f, 0.6f },
                      0.35f,
                      "",
                      Shown::proportionAsPercent,
                      { 100.0, 0.0, 0.95 },
                      1,
                      &EngineControls::feedback),
    Rows::continuous (ParamIDs::delayTone,
                      "Delay Tone",
                      { 0.0f, 1.0f, 0.0001f, 1.0f },
                      0.7f,
                      "",
                      Shown::plain,
                      {},
                      2,
                      &EngineControls::delayTone),
    Rows::continuous (ParamIDs::mix,
                      "Mix",
                      { 0.0f, 1.0f, 0.0001f, 1.0f },
                      0.35f,
                      "",
                      Shown::proportionAsPercent,
                      { 100.0, 0.0, 1.0 },
                      3,
                      &EngineControls::mix),
    Rows::continuous (ParamIDs::width,
                      "Width",
                      { 0.0f, 100.0f, 0.01f, 1.0f },
                      100.0f,
                      " %",
                      Shown::percent,
                      { 1.0, 0.0, 100.0 },
                      4,
                      &EngineControls::widthPercent),
    Rows::continuous (ParamIDs::crossfeed,
                      "Crossfeed",
                      { 0.0f, 100.0f, 0.01f, 1.0f },
                      0.0f,
                      " %",
                      Shown::percent,
                      { 1.0, 0.0, 100.0 },
                      5,
                      &EngineControls::crossfeedPercent),
    Rows::continuous (ParamIDs::chaosAmount,
                      "Chaos Amount",
                      { 0.0f, 1.0f, 0.001f, 1.0f },
                      0.0f,
                      "",
                      Shown::plain,
                      {},
                      6,
                      &EngineControls::chaosAmount),
    Rows::choice (ParamIDs::chaosMode, "Chaos Mode", chaosModeNames, 0, 7, &EngineControls::chaosMode),
    Rows::toggle (ParamIDs::syncEnabled, "Sync", true, 8, &EngineControls::syncEnabled),
    Rows::choice (ParamIDs::noteDivision,
                  "Note Division",
                  NoteDivision::labels,
                  NoteDivision::quarterNoteIndex,
                  9,
                  &EngineControls::noteDivision),
    Rows::toggle (ParamIDs::reverbOn, "Plate", true, 10, &EngineControls::reverbOn),
    Rows::continuous (ParamIDs::reverbMix,
                      "Rev Mix",
                      { 0.0f, 1.0f, 0.0001f, 1.0f },
                      0.0f,
                      "",
                      Shown::proportionAsPercent,
                      { 100.0, 0.0, 1.0 },
                      12,
                      &EngineControls::reverbMix),
    Rows::continuous (ParamIDs::reverbDecay,
                      "Rev Decay",
                      { 0.1f, 5.0f, 0.0001f, 0.5f },
                      0.5f,
                      " s",
                      Shown::seconds,
                      {},
                      13,
                      &EngineControls::reverbDecay),
    Rows::continuous (ParamIDs::reverbTone,
                      "Rev Tone",
                      { 0.0f, 1.0f, 0.0001f, 1.0f },
                      0.0f,
                      "",
                      Shown::plain,
                      {},
                      14,
                      &EngineControls::reverbTone),
    // Typing up to 120 is accepted; the knob's own range then stops at 100 %.
    Rows::continuous (ParamIDs::reverbWidth,
                      "Rev Width",
                      { 0.0f, 1.0f, 0.0001f, 1.0f },
                      1.0f,
                      "",
                      Shown::proportionAsPercent,
                      { 100.0, 0.0, 1.2 },
                      15,
                      &EngineControls::reverbWidth),
    Rows::toggle (ParamIDs::reverbOnDry, "Rev Dry", false, 11, &EngineControls::reverbOnDry),
    Rows::continuous (ParamIDs::outputTrim,
                      "Output Trim",
                      { -12.0f, 12.0f, 0.01f, 1.0f },
                      0.0f,
                      " dB",
                      Shown::decibels,
                      { 1.0, -12.0, 12.0 },
                      16,
                      &EngineControls::outputTrimDb),
} };

/** Where a parameter stands in host order; -1 for an unknown ID. */
constexpr int indexOf (std::string_view id)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (id == entries[i].id)
            return static_cast<int> (i);
    return -1;
}

/** The row of a parameter; only for IDs the table holds. */
constexpr const Entry& entryFor (std::string_view id) { return entries[static_cast<size_t> (indexOf (id))]; }

/** Stores a value, as the engine reads it, in the control `entry` fills:
    switches are on above one half, choices take the index the value
    truncates to. */
template <size_t index>
constexpr void fill (EngineControls& controls, float value) noexcept
{
    constexpr const Entry& entry = entries[index];
    if constexpr (entry.kind == Kind::toggle)
        controls.*(entry.toggle) = value > 0.5f;
    else if constexpr (entry.kind == Kind::choice)
        controls.*(entry.choice) = static_cast<int> (value);
    else
        controls.*(entry.number) = value;
}

/** Fills every control from `valueOf (index)`, the plain value of the
    parameter at that place in host order. Unrolled at compile time, so
    each row becomes one load and one store. */
template <typename ValueOf, size_t... index>
constexpr void fillControls (EngineControls& controls, ValueOf&& valueOf, std::index_sequence<index...>) noexcept
{
    (fill<index> (controls, valueOf (index)), ...);
}

template <typename ValueOf>
constexpr void fillControls (EngineControls& controls, ValueOf&& valueOf) noexcept
{
    fillControls (controls, valueOf, std::make_index_sequence<entries.size()> {});
}

/** The IDs in the order preset files list them. */
constexpr std::array<const char*, entries.size()> fileOrder()
{
    std::array<const char*, entries.size()> order {};
    for (const auto& entry : entries)
        order[static_cast<size_t> (entry.filePosition)] = entry.id;
    return order;
}
} // namespace ParameterTable

namespace ParamIDs
{
inline constexpr int count = static_cast<int> (ParameterTable::entries.size());

/** Host order: the order in which the layout lists the parameters. */
inline constexpr std::array<const char*, count> hostOrder = []
{
    std::array<const char*, count> order {};
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = ParameterTable::entries[i].id;
    return order;
}();

/** Where a parameter stands in host order; -1 for an unknown ID. */
constexpr int hostIndexOf (std::string_view id) { return ParameterTable::indexOf (id); }
} // namespace ParamIDs

constexpr EngineControls::EngineControls() noexcept
{
    ParameterTable::fillControls (*this, [] (size_t index) { return ParameterTable::entries[index].defaultValue; });
}
