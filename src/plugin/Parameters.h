#pragma once

#include "core/params/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Parameters
{
/** Names of the two chaos characters, in choice-index order. */
juce::StringArray chaosModeNames();

/** Names of the sixteen note divisions, in choice-index order. */
juce::StringArray noteDivisionNames();

/** The seventeen parameters, in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

//==============================================================================
/** Sets a parameter to a plain (denormalised) value with no change gesture,
    as a host's automation or a restored setting does. */
inline void setPlain (juce::RangedAudioParameter& param, float plainValue)
{
    param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
}

/** The same, by ID; the ID must name one of the state's parameters. */
inline void setPlain (juce::AudioProcessorValueTreeState& state, const char* id, float plainValue)
{
    auto* param = state.getParameter (id);
    jassert (param != nullptr);
    setPlain (*param, plainValue);
}

/** Sets a parameter to a plain value as a user's change: inside one change
    gesture, so a host records it as one edit. The range clamps the value. */
inline void setPlainInGesture (juce::RangedAudioParameter& param, float plainValue)
{
    param.beginChangeGesture();
    setPlain (param, plainValue);
    param.endChangeGesture();
}

/** The plain value a parameter holds. */
inline float plainValueOf (const juce::RangedAudioParameter& param) { return param.convertFrom0to1 (param.getValue()); }
} // namespace Parameters
