#pragma once

/** The plug-in's parameter IDs, declared once. Everything else refers to a
    parameter through these constants, never through a string literal; the
    rest of what a parameter is lives in its row of ParameterTable (the host
    order, the count and hostIndexOf come with it). */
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

} // namespace ParamIDs
