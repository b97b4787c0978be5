#pragma once

#include "SoundFile.h"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

/** The command line of morvane-render: what it asks for, read from the
    program's arguments, and the usage text that documents it. */
namespace MorvaneRender
{
/** What one command line asks for. */
struct Request
{
    /** The single form: one input, one output. */
    juce::String inputPath, outputPath;
    /** The batch form: every input into the output folder (-o). */
    juce::StringArray inputPaths;
    juce::String outputDir;
    /** The batch outputs' extension, with its dot; each input's own
        otherwise. */
    std::optional<juce::String> outFormat;
    /** Files rendered at a time in a batch; the number of cores otherwise. */
    std::optional<int> jobs;
    /** Seeds the chaos walk, so that renders with chaos repeat; random
        otherwise, as in a host. */
    std::optional<juce::int64> seed;
    juce::String preset;
    /** (parameter ID, plain value), applied after the preset in this order. */
    std::vector<std::pair<juce::String, float>> assignments;
    std::optional<double> bpm;
    std::optional<double> tailSeconds;
    int blockSize = 512;
    /** As --format gives it; otherwise the output type's default. */
    std::optional<Encoding> format;
    bool force = false;
    bool listPresets = false;
    bool listParams = false;
    bool help = false;
    /** Only errors are printed. */
    bool quiet = false;

    bool isBatch() const noexcept { return outputDir.isNotEmpty(); }
};

/** Reads the arguments that follow the program name. Returns the request,
    or a one-line message saying what is wrong with the command line. */
std::variant<Request, juce::String> parseCommandLine (const juce::StringArray& args);

/** The program's arguments after its name as strings, or the message that
    refuses the first one that is not well-formed UTF-8. No byte of an
    argument reaches a juce::String before it has passed that check. */
std::variant<juce::StringArray, juce::String> argumentsFrom (int argc, const char* const* argv);

/** The usage text that --help prints. */
juce::String usage();
} // namespace MorvaneRender
