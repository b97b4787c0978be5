#pragma once

#include <juce_core/juce_core.h>

#include <variant>

/** The files that paths on the command line name. Relative paths are read
    against the working directory, whose bytes pass the same UTF-8 check as
    the arguments before they become a juce::String. */
namespace MorvaneRender
{
/** The file a path on the command line names: an absolute path as it
    is, anything else inside the working directory. A leading "~" is an
    ordinary character here: the shell has expanded what it meant to,
    and JUCE would read it as a home folder, from bytes no check has
    seen. `what` names the argument in the message of a refusal. */
std::variant<juce::File, juce::String> fileFromArgument (const juce::String& what, const juce::String& path);
} // namespace MorvaneRender
