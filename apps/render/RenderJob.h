#pragma once

#include "CommandLine.h"
#include "ProgressDisplay.h"
#include "Tool.h"

#include <iosfwd>

/** One render: an input through its own processor into one output, which
    appears only once it is complete. Batches of any size, the single form
    included, are made of these. */
namespace MorvaneRender
{
/** What the user is told about a finished render. */
struct RenderSummary
{
    double audioSeconds = 0.0;
    double wallSeconds = 0.0;
    double sampleRate = 0.0;
    int numChannels = 0;
    Encoding encoding;
};

/** Renders `request`'s input into its output, reporting its position to
    `progress`; warnings go to `console`. Returns the message that refuses or
    fails the render, or fills `summary`. Nothing is written unless the
    render succeeds. */
juce::Result
    renderFile (const Request& request, Console& console, ProgressDisplay::Slot& progress, RenderSummary& summary);

/** The line that reports a finished render. */
void reportWritten (std::ostream& out, const juce::String& outputPath, const RenderSummary& summary);
} // namespace MorvaneRender
