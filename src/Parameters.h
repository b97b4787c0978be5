#pragma once

#include "ParamIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Parameters
{
/** Names of the two chaos characters, in choice-index order. */
juce::StringArray chaosModeNames();

/** Names of the sixteen note divisions, in choice-index order. */
juce::StringArray noteDivisionNames();

/** The seventeen parameters, in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace Parameters
