#pragma once

#include "SoundFile.h"
#include "core/dsp/EchoEngine.h"

#include <memory>
#include <variant>

/** The step that opens an input and checks that the tool can play it, before
    anything is sized for it. The fuzzer drives exactly this step, so it lives
    apart from the render that follows. */
namespace MorvaneRender
{
/** The sample rates the tool plays, inclusive: those the engine is tested
    at. */
inline constexpr double minSampleRate = EchoEngine::lowestSampleRate;
inline constexpr double maxSampleRate = EchoEngine::highestSampleRate;

/** An input the tool can play: a reader over it, mono or stereo, at a rate
from minSampleRate to maxSampleRate, with a length that is not negative. */
struct Input
{
    std::unique_ptr<SoundFileReader> reader;
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
};

/** Reads the header of `stream` and checks that the tool can play what it
    declares. Returns the input, or the message refusing it, which names it
    `name`. */
std::variant<Input, juce::String> openInput (std::unique_ptr<juce::InputStream> stream, const juce::String& name);
} // namespace MorvaneRender
