#pragma once

#include <array>
#include <string_view>

/** The plug-in's parameter IDs, declared once. Everything else refers to a
    parameter through these constants, never through a string literal. */
namespace ParamIDs
{
inline constexpr const char* delayTime = "delayTime";
inline constexpr const char* feedback = "feedback";
inline constexpr const char* delayTone = "delayTone";
inline constexpr const char* mix = "mix";
inline constexpr const char* width = "width";
inline constexpr const char* crossfeed = "crossfeed";
inline constexpr const char* chaosAmount = "chaosAmount";
inline constexpr const char* chaosMode = "chaosMode";
inline constexpr const char* syncEnabled = "syncEnabled";
inline constexpr const char* noteDivision = "noteDivision";
inline constexpr const char* reverbOn = "reverbOn";
inline constexpr const char* reverbMix = "reverbMix";
inline constexpr const char* reverbDecay = "reverbDecay";
inline constexpr const char* reverbTone = "reverbTone";
inline constexpr const char* reverbWidth = "reverbWidth";
inline constexpr const char* reverbOnDry = "reverbOnDry";
inline constexpr const char* outputTrim = "outputTrim";

inline constexpr int count = 17;

/** Host order: the order in which the layout lists the parameters. */
inline constexpr std::array<const char*, count> hostOrder {
    delayTime,    feedback, delayTone, mix,         width,      crossfeed,   chaosAmount, chaosMode, syncEnabled,
    noteDivision, reverbOn, reverbMix, reverbDecay, reverbTone, reverbWidth, reverbOnDry, outputTrim
};

/** Where a parameter stands in host order; -1 for an unknown ID. */
constexpr int hostIndexOf (std::string_view id)
{
    for (size_t i = 0; i < hostOrder.size(); ++i)
        if (id == hostOrder[i])
            return static_cast<int> (i);
    return -1;
}
} // namespace ParamIDs
