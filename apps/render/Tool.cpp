/*
 * Carries out the tool's command line and returns its exit code. It parses the arguments into a
 * Request and dispatches on it. Help comes first, then the listings, then a batch or a single
 * render. Each refusal is printed by refuse as one prefixed line on err.
 */
#include "Tool.h"

#include "Batch.h"
#include "CommandLine.h"
#include "Listings.h"

#include <ostream>

namespace MorvaneRender
{
int refuse (Console& console, const juce::String& message)
{
    console.err << "morvane-render: error: " << message << std::endl;
    return exitFailure;
}

int run (int argc, const char* const* argv, Console& console)
{
    // argumentsFrom yields either the argument list or a message that refuses it.
    const auto args = argumentsFrom (argc, argv);
    if (const auto* message = std::get_if<juce::String> (&args))
        return refuse (console, *message);
    return run (std::get<juce::StringArray> (args), console);
}

int run (const juce::StringArray& args, Console& console)
{
    auto fail = [&console] (const juce::String& message) { return refuse (console, message); };

    const auto parsed = parseCommandLine (args);
    if (const auto* message = std::get_if<juce::String> (&parsed))
        return fail (*message);

    const auto& request = std::get<Request> (parsed);

    if (request.help)
    {
        console.out << usage();
        return exitSuccess;
    }

    // Both listings may be asked for at once; presets print before parameters, and no render
    // follows.
    if (request.listPresets || request.listParams)
    {
        if (request.listPresets)
            listPresets (console.out);
        if (request.listParams)
            listParameters (console.out);
        return exitSuccess;
    }

    if (request.isBatch())
        return runBatch (request, console);

    return runSingle (request, console);
}
} // namespace MorvaneRender
