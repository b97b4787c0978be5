#pragma once

#include "ParamIDs.h"
#include "core/dsp/EngineControls.h"
#include "core/dsp/NoteDivision.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

/** Every parameter, once: what hosts see of it (ID, name, range, default,
    kind) and which engine control it fills. The plug-in's layout, its live
    values and the engine's defaults are derived from it. How a value is
    shown, typed and ordered in a preset file is the plug-in's business, not
    the engine's: ParameterPresentation holds it, joined to these rows by ID. */
namespace ParameterTable
{
enum class Kind
{
    continuous,
    toggle,
    choice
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

    constexpr Entry
        continuous (const char* id, const char* name, Range range, float defaultValue, float EngineControls::*control)
    {
        return { id,      name, Kind::continuous, range.start, range.end, range.interval, range.skew, defaultValue,
                 nullptr, 0,    control,          nullptr,     nullptr };
    }

    constexpr Entry toggle (const char* id, const char* name, bool defaultOn, bool EngineControls::*control)
    {
        return { id,      name, Kind::toggle, 0.0f,    1.0f,   1.0f, 1.0f, defaultOn ? 1.0f : 0.0f,
                 nullptr, 0,    nullptr,      control, nullptr };
    }

    template <size_t numNames>
    constexpr Entry choice (const char* id,
                            const char* name,
                            const std::array<const char*, numNames>& names,
                            int defaultIndex,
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
                      &EngineControls::delayTimeMs),
    Rows::continuous (ParamIDs::feedback, "Feedback", { 0.0f, 0.95f, 0.0001f, 0.6f }, 0.35f, &EngineControls::feedback),
    Rows::continuous (ParamIDs::delayTone,
                      "Delay Tone",
                      { 0.0f, 1.0f, 0.0001f, 1.0f },
                      0.7f,
                      &EngineControls::delayTone),
    Rows::continuous (ParamIDs::mix, "Mix", { 0.0f, 1.0f, 0.0001f, 1.0f }, 0.35f, &EngineControls::mix),
    Rows::continuous (ParamIDs::width, "Width", { 0.0f, 100.0f, 0.01f, 1.0f }, 100.0f, &EngineControls::widthPercent),
    Rows::continuous (ParamIDs::crossfeed,
                      "Crossfeed",
                      { 0.0f, 100.0f, 0.01f, 1.0f },
                      0.0f,
                      &EngineControls::crossfeedPercent),
    Rows::continuous (ParamIDs::chaosAmount,
                      "Chaos Amount",
                      { 0.0f, 1.0f, 0.001f, 1.0f },
                      0.0f,
                      &EngineControls::chaosAmount),
    Rows::choice (ParamIDs::chaosMode, "Chaos Mode", chaosModeNames, 0, &EngineControls::chaosMode),
    Rows::toggle (ParamIDs::syncEnabled, "Sync", true, &EngineControls::syncEnabled),
    Rows::choice (ParamIDs::noteDivision,
                  "Note Division",
                  NoteDivision::labels,
                  NoteDivision::quarterNoteIndex,
                  &EngineControls::noteDivision),
    Rows::toggle (ParamIDs::reverbOn, "Plate", true, &EngineControls::reverbOn),
    Rows::continuous (ParamIDs::reverbMix, "Rev Mix", { 0.0f, 1.0f, 0.0001f, 1.0f }, 0.0f, &EngineControls::reverbMix),
    Rows::continuous (ParamIDs::reverbDecay,
                      "Rev Decay",
                      { 0.1f, 5.0f, 0.0001f, 0.5f },
                      0.5f,
                      &EngineControls::reverbDecay),
    Rows::continuous (ParamIDs::reverbTone,
                      "Rev Tone",
                      { 0.0f, 1.0f, 0.0001f, 1.0f },
                      0.0f,
                      &EngineControls::reverbTone),
    Rows::continuous (ParamIDs::reverbWidth,
                      "Rev Width",
                      { 0.0f, 1.0f, 0.0001f, 1.0f },
                      1.0f,
                      &EngineControls::reverbWidth),
    Rows::toggle (ParamIDs::reverbOnDry, "Rev Dry", false, &EngineControls::reverbOnDry),
    Rows::continuous (ParamIDs::outputTrim,
                      "Output Trim",
                      { -12.0f, 12.0f, 0.01f, 1.0f },
                      0.0f,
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
