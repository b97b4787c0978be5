// The command line of morvane-render: one table of options, from which both
// the parser and the usage text are made, so an option cannot be accepted
// without being documented or documented without being accepted.

#include "CommandLine.h"

#include "Messages.h"

#include "core/params/ParameterTable.h"
#include "core/text/NumberText.h"
#include "core/text/OutsideText.h"

#include <cmath>
#include <string_view>

namespace MorvaneRender
{
namespace
{
    // The upper bounds the handlers below check. Each is inclusive, so --block 65536 and --bpm 999
    // are taken while 65537 and 999.5 are refused. maxJobs is a double because wholeNumberFor
    // compares against double bounds.
    constexpr int maxBlockSize = 65536;
    constexpr double maxTailSeconds = 3600.0;
    constexpr double maxBpm = 999.0;
    constexpr double maxJobs = 256.0;

    /** What an option's handler says: nothing when the value was taken,
        otherwise what is wrong with it. */
    using Complaint = std::optional<juce::String>;

    // One row of the options table. parseCommandLine looks a row up by name and optionLines prints
    // the same row, so a row is the one place an option is defined.
    struct Option
    {
        /** The short form ("-h"), or nullptr for none. */
        const char* shortName;
        // The long form. It is matched whole against an argument, or against the part before '='
        // when a long argument carries its value inline.
        const char* name;
        /** What follows the option ("NAME", "N"); empty for a switch. */
        const char* argument;
        /** What the option says it needs when its value is missing. */
        const char* needs;
        /** Its lines in the usage text, separated by '\n'. */
        const char* help;
        /** Given the option's value (empty for a switch), records it in the
            request or says what is wrong. */
        Complaint (*handle) (Request&, const juce::String& value);

        // A switch has argument "", so its first character is the terminator. Because that
        // character is read, no row may give nullptr here.
        bool takesValue() const noexcept { return argument[0] != '\0'; }

        // The comparison is exact, so "--pre" or "-H" matches nothing. shortName is tested for
        // nullptr first because most rows have no short form.
        bool isCalled (const juce::String& arg) const
        {
            return arg == name || (shortName != nullptr && arg == shortName);
        }
    };

    /** A number from a whole-text read, or the complaint `option` makes. */
    std::variant<double, juce::String> numberFor (const char* option, const juce::String& text)
    {
        // Any text NumberText::whole does not read as a number yields a complaint that starts with
        // the option's name, so each caller only passes it on.
        if (const auto number = NumberText::whole (text))
            return *number;
        return juce::String (option) + " needs a number, not " + quoted (text);
    }

    Complaint takePreset (Request& request, const juce::String& value)
    {
        // A name of only spaces is refused like an empty one, yet an accepted name is stored
        // untrimmed.
        if (value.trim().isEmpty())
            return juce::String ("--preset needs a preset name");
        request.preset = value;
        return {};
    }

    Complaint takeAssignment (Request& request, const juce::String& value)
    {
        // Only the first '=' splits, so "x=a=b" has the value text "a=b". The ID is trimmed but
        // the value text is not. The ID is checked before the value, so an unknown ID is reported
        // even when its value is also bad.
        if (! value.containsChar ('='))
            return juce::String ("--set needs ID=VALUE");
        const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = value.fromFirstOccurrenceOf ("=", false, false);
        if (ParamIDs::hostIndexOf (id.toStdString()) < 0)
            return "unknown parameter " + quoted (id) + " (see --list-params)";
        const auto number = NumberText::whole (text);
        if (! number)
            return "value for " + id + " must be a number, not " + quoted (text);
        // Repeats of one ID are all kept, each as its own entry, in command-line order.
        request.assignments.emplace_back (id, NumberText::toParameterFloat (*number));
        return {};
    }

    // Zero and negatives are refused, as is anything above maxBpm: 0 fails, 0.5 and 999 pass,
    // 999.01 fails.
    Complaint takeBpm (Request& request, const juce::String& value)
    {
        const auto parsed = numberFor ("--bpm", value);
        if (const auto* message = std::get_if<juce::String> (&parsed))
            return *message;
        const auto number = std::get<double> (parsed);
        if (number <= 0.0 || number > maxBpm)
            return "--bpm must be above 0 and at most " + juce::String (maxBpm, 0);
        request.bpm = number;
        return {};
    }

    // Unlike --bpm, zero is within range here. Both bounds are inclusive, so 0 and 3600 pass and
    // 3600.5 fails.
    Complaint takeTail (Request& request, const juce::String& value)
    {
        const auto parsed = numberFor ("--tail", value);
        if (const auto* message = std::get_if<juce::String> (&parsed))
            return *message;
        const auto number = std::get<double> (parsed);
        if (number < 0.0 || number > maxTailSeconds)
            return "--tail must be between 0 and " + juce::String (maxTailSeconds, 0) + " seconds";
        request.tailSeconds = number;
        return {};
    }

    // A fraction is refused by comparing the number with its floor, so 512.5 fails. The range
    // check then keeps the int cast within 1 to 65536.
    Complaint takeBlock (Request& request, const juce::String& value)
    {
        const auto parsed = numberFor ("--block", value);
        if (const auto* message = std::get_if<juce::String> (&parsed))
            return *message;
        const auto number = std::get<double> (parsed);
        if (number != std::floor (number) || number < 1.0 || number > maxBlockSize)
            return "--block must be a whole number from 1 to " + juce::String (maxBlockSize);
        request.blockSize = static_cast<int> (number);
        return {};
    }

    // The values are matched exactly, so "Float" or "24bit" fall through to the final complaint.
    // Only the q form carries a number.
    Complaint takeFormat (Request& request, const juce::String& value)
    {
        if (value == "float" || value == "32")
            request.format = Encoding { SampleType::float32 };
        else if (value == "24")
            request.format = Encoding { SampleType::pcm24 };
        else if (value == "16")
            request.format = Encoding { SampleType::pcm16 };
        else if (value.startsWithChar ('q'))
        {
            // substring(1) drops the 'q', so "q0.6" is read as 0.6. "q1.5" and "q-0.1" are then
            // refused by the range check.
            const auto quality = NumberText::whole (value.substring (1));
            if (! quality || *quality < 0.0 || *quality > 1.0)
                return "--format q needs a quality from 0 to 1, as in q0.6, not " + quoted (value);
            request.format = Encoding { SampleType::lossy, *quality };
        }
        else
            return "--format must be 16, 24, float or a quality such as q0.6, not " + quoted (value);
        return {};
    }

    // An empty value is refused because isBatch treats an empty outputDir as the single form, so
    // -o "" would otherwise turn a batch into a single render.
    Complaint takeOutputDir (Request& request, const juce::String& value)
    {
        if (value.isEmpty())
            return juce::String ("-o needs a folder");
        request.outputDir = value;
        return {};
    }

    Complaint takeOutFormat (Request& request, const juce::String& value)
    {
        // A missing dot is added, so "flac" and ".flac" name the same type. The extension is
        // lowercased only when it is stored, after the lookup has accepted it.
        const auto extension = value.startsWithChar ('.') ? value : "." + value;
        if (fileTypeForExtension (extension) == nullptr)
            return "unknown output format " + quoted (value) + " (see --help)";
        request.outFormat = extension.toLowerCase();
        return {};
    }

    /** A whole number from `lowest` to `highest`, or the complaint. */
    std::variant<juce::int64, juce::String>
        wholeNumberFor (const char* option, const juce::String& text, double lowest, double highest)
    {
        // Shared by --jobs and --seed. The range is checked on the double before the cast to
        // int64, so --jobs 2.5 and --jobs 300 both get the same "whole number from 1 to 256"
        // message.
        const auto parsed = numberFor (option, text);
        if (const auto* message = std::get_if<juce::String> (&parsed))
            return *message;
        const auto number = std::get<double> (parsed);
        if (number != std::floor (number) || number < lowest || number > highest)
            return juce::String (option) + " must be a whole number from " + juce::String (lowest, 0) + " to "
                   + juce::String (highest, 0);
        return static_cast<juce::int64> (number);
    }

    Complaint takeJobs (Request& request, const juce::String& value)
    {
        const auto parsed = wholeNumberFor ("--jobs", value, 1.0, maxJobs);
        if (const auto* message = std::get_if<juce::String> (&parsed))
            return *message;
        // The range 1 to maxJobs already ensures that narrowing to int keeps the value.
        request.jobs = static_cast<int> (std::get<juce::int64> (parsed));
        return {};
    }

    Complaint takeSeed (Request& request, const juce::String& value)
    {
        // Every whole number up to 2^53 is exact in the double it is read as.
        const auto parsed = wholeNumberFor ("--seed", value, 0.0, 9007199254740992.0);
        if (const auto* message = std::get_if<juce::String> (&parsed))
            return *message;
        request.seed = std::get<juce::int64> (parsed);
        return {};
    }

    // One function is instantiated per member pointer, so each switch's row can hold a plain
    // function pointer of the shape handle expects. The value, empty for a switch, is ignored.
    template <bool Request::*flag>
    Complaint setFlag (Request& request, const juce::String&)
    {
        request.*flag = true;
        return {};
    }

    /** Every option in the order the usage text lists them. */
    const Option options[] = {
        { nullptr,
          "--preset",
          "NAME",
          "a preset name",
          "start from a preset: a factory name, a user preset's name,\n"
          "or the path of a preset file (.xml)",
          takePreset },
        { nullptr,
          "--set",
          "ID=VALUE",
          "ID=VALUE",
          "set a parameter to a plain value (ms, percent, index, 0/1)\n"
          "after the preset; repeatable; see --list-params",
          takeAssignment },
        { nullptr,
          "--bpm",
          "N",
          "a number",
          "host tempo for synced delays (default: none, which the\n"
          "plug-in plays at 120)",
          takeBpm },
        { nullptr, "--tail", "SECONDS", "a number", "silence appended so echoes ring out (default: 8)", takeTail },
        { nullptr, "--block", "N", "a number", "samples per processed block (default: 512)", takeBlock },
        { nullptr,
          "--format",
          "F",
          "16, 24, float or qN",
          "output samples: 16 or 24 (bit integer, clipped at full\n"
          "scale), float (32-bit) or, for Ogg Vorbis and Opus, qN, a\n"
          "quality N from 0 (smallest) to 1 (best). Defaults: float for\n"
          "WAV, W64, AIFC and CAF; 24 for AIFF and FLAC; q0.6 for Ogg\n"
          "and Opus.",
          takeFormat },
        { nullptr,
          "--seed",
          "N",
          "a number",
          "seed the chaos walk (0 to 2^53) so that a render with chaos\n"
          "comes out the same every time (default: a random walk, as\n"
          "in a host)",
          takeSeed },
        { nullptr, "--force", "", "", "replace OUT (or a batch's outputs) if it exists", setFlag<&Request::force> },
        { "-o",
          "--output-dir",
          "DIR",
          "a folder",
          "the batch form: render every IN into DIR, each under its\n"
          "own name",
          takeOutputDir },
        { nullptr,
          "--out-format",
          "EXT",
          "an extension",
          "with -o: the outputs' type by extension (wav, flac, ogg,\n"
          "...; default: each input's own)",
          takeOutFormat },
        { nullptr,
          "--jobs",
          "N",
          "a number",
          "with -o: files rendered at a time (default: the number of\n"
          "cores)",
          takeJobs },
        { "-q", "--quiet", "", "", "print errors only: no progress, warnings or summaries", setFlag<&Request::quiet> },
        { nullptr, "--list-presets", "", "", "print the factory and user presets", setFlag<&Request::listPresets> },
        { nullptr,
          "--list-params",
          "",
          "",
          "print the parameter IDs with their ranges",
          setFlag<&Request::listParams> },
        { "-h", "--help", "", "", "print this text", setFlag<&Request::help> },
    };

    // A linear scan of the table. A nullptr result sends the argument to parseCommandLine's check
    // for an unknown option or a file argument.
    const Option* findOption (const juce::String& arg)
    {
        for (const auto& option : options)
            if (option.isCalled (arg))
                return &option;
        return nullptr;
    }

    /** The options part of the usage text: names and argument in a column
        of 18, the help beside them. */
    juce::String optionLines()
    {
        // Help text starts at column 20. The lead is padded to 19 characters and followed by one
        // space, and each continuation line is indented by 20 spaces to match.
        constexpr int helpColumn = 20;
        juce::String text;

        for (const auto& option : options)
        {
            juce::String lead ("  ");
            if (option.shortName != nullptr)
                lead << option.shortName << ", ";
            lead << option.name;
            if (option.takesValue())
                lead << " " << option.argument;

            auto indent = lead.paddedRight (' ', helpColumn - 1) + " ";
            // The help string is split at its '\n' separators. The first line follows the lead,
            // and every later line gets the plain indent.
            for (const auto& line : juce::StringArray::fromLines (option.help))
            {
                text << indent << line << "\n";
                indent = juce::String::repeatedString (" ", helpColumn);
            }
        }

        return text;
    }
} // namespace

//==============================================================================
juce::String usage()
{
    // The options part is built by optionLines from the same table the parser reads. The rest is
    // fixed text.
    return "Usage: morvane-render IN OUT [options]\n"
           "       morvane-render [options] -o DIR IN...\n"
           "       morvane-render --list-presets | --list-params\n"
           "\n"
           "Runs IN through the MorvaneEcho plug-in and writes the result to OUT, with the\n"
           "input's channel count (mono or stereo) and sample rate (1 Hz to 768 kHz).\n"
           "With -o, renders every IN into the folder DIR under its own name, one\n"
           "plug-in instance per file, --jobs files at a time; a file that fails leaves\n"
           "no output and the others go on.\n"
           "\n"
           "Files: IN may be WAV (also WAVE_FORMAT_EXTENSIBLE and RF64), W64, AIFF or\n"
           "AIFC, FLAC, Ogg Vorbis, Opus or CAF. OUT's extension chooses its format:\n"
           "  .wav          WAV; RF64 once it passes 4 GiB    16, 24, float\n"
           "  .w64          Sony Wave64                      16, 24, float\n"
           "  .aif .aiff    AIFF                             16, 24\n"
           "  .aifc         AIFF-C                           16, 24, float\n"
           "  .flac         FLAC                             16, 24\n"
           "  .ogg          Ogg Vorbis                       qN\n"
           "  .opus         Ogg Opus (8, 12, 16, 24, 48 kHz) qN\n"
           "  .caf          Core Audio Format                16, 24, float\n"
           "\n"
           "Options:\n"
           + optionLines()
           + "\n"
             "Exit codes: 0 done, 2 refused or failed (nothing is written); in a batch,\n"
             "2 when any file failed, as the last line says.\n";
}

// argv[0], the program name, is skipped. The number in a refusal is the argv index, so the first
// argument after the name is "argument 1".
std::variant<juce::StringArray, juce::String> argumentsFrom (int argc, const char* const* argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
    {
        const std::string_view bytes (argv[i]);
        // Conversion stops at the first argument that is not valid UTF-8, and later arguments are
        // not examined. Its message quotes OutsideText::printable of the bytes rather than the
        // bytes themselves.
        const auto text = OutsideText::fromUtf8 (bytes);
        if (! text.has_value())
            return "argument " + juce::String (i) + " " + quoted (OutsideText::printable (bytes))
                   + " is not valid UTF-8 text";
        args.add (*text);
    }

    return args;
}

// A single pass, so options may appear anywhere among the file arguments. An option given twice
// keeps its later value, except --set, which accumulates.
std::variant<Request, juce::String> parseCommandLine (const juce::StringArray& args)
{
    Request request;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        std::optional<juce::String> inlineValue;

        // Only long options split at '=', so "--bpm=120" becomes "--bpm" with "120". "-o=dir" is
        // not split, so it is reported as an unknown option. A switch given an inline value, as in
        // "--force=yes", simply ignores it.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
        }

        const auto* option = findOption (arg);

        if (option == nullptr)
        {
            // A lone "-" is kept as a file argument. Any other argument that starts with '-' and
            // that no row names is refused.
            if (arg.startsWith ("-") && arg != "-")
                return "unknown option " + quoted (arg) + " (see --help)";
            positional.add (arg);
            continue;
        }

        juce::String value;

        if (option->takesValue())
        {
            if (inlineValue.has_value())
                value = *inlineValue;
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return juce::String (option->name) + " needs " + option->needs;
        }

        // The first complaint ends parsing, and nothing after it is checked.
        if (const auto complaint = option->handle (request, value))
            return *complaint;
    }

    // Help and the listings skip the file-argument checks entirely, so any file arguments given
    // with them are ignored.
    if (request.help || request.listPresets || request.listParams)
        return request;

    // In the batch form every file argument is an input and none is an output. --out-format and
    // --jobs are accepted only in this form.
    if (request.isBatch())
    {
        if (positional.isEmpty())
            return juce::String ("-o needs at least one input file (see --help)");
        request.inputPaths = positional;
        return request;
    }

    if (request.outFormat.has_value() || request.jobs.has_value())
        return juce::String ("--out-format and --jobs go with -o DIR (see --help)");

    // Exactly two file arguments are needed. With three or more, the message quotes the third, the
    // first one that has no use.
    if (positional.size() != 2)
        return positional.size() < 2 ? juce::String ("needs an input and an output file (see --help)")
                                     : "too many file arguments: " + quoted (positional[2]);

    request.inputPath = positional[0];
    request.outputPath = positional[1];
    return request;
}
} // namespace MorvaneRender
