#pragma once

#include "SoundFile.h"
#include "dsp/EchoEngine.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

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

/** The program's arguments after its name as strings, or the message that
    refuses the first one that is not well-formed UTF-8. No byte of an
    argument reaches a juce::String before it has passed that check. */
std::variant<juce::StringArray, juce::String> argumentsFrom (int argc, const char* const* argv);

/** Carries out the command line as main() receives it, the program's name
    first, and returns the process's exit code. */
int run (int argc, const char* const* argv, Console& console);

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

/** The usage text that --help prints. */
juce::String usage();

} // namespace MorvaneRender
