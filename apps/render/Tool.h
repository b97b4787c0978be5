#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

/** morvane-render: runs audio files through the plug-in's processor, the
    same object a host loads, so a render sounds exactly like the plug-in.

    The command line is parsed and carried out here; the program's main only
    hands over its arguments and streams, so tests drive the whole tool in
    process. */
namespace MorvaneRender
{
inline constexpr int exitSuccess = 0;
/** Every refusal and every failure: bad arguments, unusable files, a write
    that did not complete. Nothing is written in any of these cases. */
inline constexpr int exitFailure = 2;

/** Where the tool talks to. `progress` enables the progress lines on
    `err`, drawn with ANSI cursor movement; the program sets it only when
    stderr is a terminal. */
struct Console
{
    std::ostream& out;
    std::ostream& err;
    bool progress = false;
};

/** Carries out a command line and returns the process's exit code. */
int run (const juce::StringArray& args, Console& console);

/** Carries out the command line as main() receives it, the program's name
    first, and returns the process's exit code. */
int run (int argc, const char* const* argv, Console& console);

/** Prints `message` as the tool's error line and returns exitFailure. */
int refuse (Console& console, const juce::String& message);
} // namespace MorvaneRender
