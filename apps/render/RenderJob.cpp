#include "RenderJob.h"

#include "NumberText.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>

namespace MorvaneRender
{
namespace
{
    constexpr int maxBlockSize = 65536;
    constexpr double maxTailSeconds = 3600.0;
    constexpr double maxBpm = 999.0;
    /** Shorter inputs finish before a progress bar would be worth drawing. */
    constexpr double progressMinimumSeconds = 3.0;

    bool isParameterId (const juce::String& id)
    {
        for (const auto* known : ParamIDs::hostOrder)
            if (id == known)
                return true;
        return false;
    }

    juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    //==============================================================================
    /** Reports a tempo to the processor the way a playing host would. */
    class TempoPlayHead final : public juce::AudioPlayHead
    {
    public:
        TempoPlayHead (double tempo, double rate) : bpm (tempo), sampleRate (rate) {}

        void advance (int numSamples) noexcept { position += numSamples; }

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (true);
            info.setTimeInSamples (position);
            info.setTimeInSeconds (static_cast<double> (position) / sampleRate);
            return info;
        }

    private:
        double bpm, sampleRate;
        juce::int64 position = 0;
    };

    /** Counts the parameters a preset actually sets: every value the preset
    manager applies is wrapped in a change gesture. */
    class GestureCounter final : public juce::AudioProcessorListener
    {
    public:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++count; }

        int count = 0;
    };

    void setPlainValue (juce::RangedAudioParameter& param, float plainValue)
    {
        param.beginChangeGesture();
        param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
        param.endChangeGesture();
    }

    /** Applies a preset given as a file path, a user preset name or a factory
    name. A path is anything with a folder separator or an .xml ending; a
    name is looked up among the user presets first, as the editor does. */
    juce::Result applyPreset (MorvaneEchoAudioProcessor& processor, const juce::String& name)
    {
        auto& presets = processor.getPresetManager();

        const bool looksLikePath = name.containsChar ('/') || name.endsWithIgnoreCase (".xml");
        juce::File file;

        if (looksLikePath)
        {
            file = fileFromArgument (name);
            if (! file.existsAsFile())
                return juce::Result::fail ("preset file " + quoted (name) + " not found");
        }
        else if (const auto userFile = presets.getUserPresetFile (name); userFile.existsAsFile())
        {
            file = userFile;
        }

        if (file != juce::File())
        {
            // The loader quietly ignores what it cannot read, as the plug-in
            // must; here a preset that sets nothing is a mistake worth reporting.
            GestureCounter applied;
            processor.addListener (&applied);
            presets.loadUserPreset (file);
            processor.removeListener (&applied);

            if (applied.count == 0)
                return juce::Result::fail (quoted (file.getFullPathName()) + " is not a MorvaneEcho preset file");
            return juce::Result::ok();
        }

        const auto& factory = presets.getFactoryPresets();
        for (auto exactCase : { true, false })
            for (size_t i = 0; i < factory.size(); ++i)
                if (exactCase ? factory[i].name == name : factory[i].name.equalsIgnoreCase (name))
                {
                    presets.applyFactoryPreset (static_cast<int> (i));
                    return juce::Result::ok();
                }

        return juce::Result::fail ("unknown preset " + quoted (name) + " (see --list-presets)");
    }

    //==============================================================================
    juce::String describeFormat (SampleFormat format)
    {
        return format == SampleFormat::float32 ? "32-bit float" : "24-bit";
    }

    int bitDepthOf (SampleFormat format) { return format == SampleFormat::float32 ? 32 : 24; }

    juce::String describeChannels (int numChannels) { return numChannels == 1 ? "mono" : "stereo"; }

    juce::String seconds (double s) { return juce::String (s, 2) + " s"; }

    class ProgressBar
    {
    public:
        ProgressBar (std::ostream& stream, bool enabled) : err (stream), shown (enabled) {}

        void update (juce::int64 done, juce::int64 total)
        {
            if (! shown || total <= 0)
                return;

            const auto percent = static_cast<int> ((100 * done) / total);
            if (percent == lastPercent)
                return;

            lastPercent = percent;
            constexpr int width = 40;
            const int filled = (percent * width) / 100;
            err << "\r[" << juce::String::repeatedString ("#", filled)
                << juce::String::repeatedString (".", width - filled) << "] " << percent << "%" << std::flush;
        }

        void finish()
        {
            if (shown && lastPercent >= 0)
                err << "\r" << juce::String::repeatedString (" ", 48) << "\r" << std::flush;
        }

    private:
        std::ostream& err;
        bool shown;
        int lastPercent = -1;
    };

    //==============================================================================
    struct RenderSummary
    {
        double audioSeconds = 0.0;
        double wallSeconds = 0.0;
        double sampleRate = 0.0;
        int numChannels = 0;
        SampleFormat format = SampleFormat::float32;
    };

    juce::Result render (const Request& request, Console& console, RenderSummary& summary)
    {
        const auto inFile = fileFromArgument (request.inputPath);
        const auto outFile = fileFromArgument (request.outputPath);

        if (! inFile.existsAsFile())
            return juce::Result::fail ("input " + quoted (request.inputPath) + " not found");

        if (outFile.exists())
        {
            std::error_code ec;
            if (std::filesystem::equivalent (
                    inFile.getFullPathName().toStdString(), outFile.getFullPathName().toStdString(), ec))
                return juce::Result::fail ("output " + quoted (request.outputPath) + " is the input file");
            if (outFile.isDirectory())
                return juce::Result::fail ("output " + quoted (request.outputPath) + " is a folder");
            if (! request.force)
                return juce::Result::fail ("output " + quoted (request.outputPath)
                                           + " already exists (use --force to replace it)");
        }

        if (! outFile.getParentDirectory().isDirectory())
            return juce::Result::fail ("folder of output " + quoted (request.outputPath) + " does not exist");

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        auto* outFormat = formats.findFormatForFileExtension (outFile.getFileExtension());
        if (outFormat == nullptr)
            return juce::Result::fail ("unknown output format " + quoted (outFile.getFileExtension())
                                       + " (WAV and AIFF only)");

        const auto sampleFormat = request.format.value_or (
            outFormat->getPossibleBitDepths().contains (32) ? SampleFormat::float32 : SampleFormat::pcm24);
        const int bitsPerSample = bitDepthOf (sampleFormat);
        if (! outFormat->getPossibleBitDepths().contains (bitsPerSample))
            return juce::Result::fail (outFile.getFileExtension().substring (1).toUpperCase() + " output cannot hold "
                                       + describeFormat (sampleFormat) + " samples (use --format 24)");

        if (! inFile.hasReadAccess())
            return juce::Result::fail ("input " + quoted (request.inputPath) + " cannot be read");

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));
        if (reader == nullptr)
            return juce::Result::fail ("input " + quoted (request.inputPath)
                                       + " is not a WAV or AIFF file this tool can read");

        const auto numChannels = static_cast<int> (reader->numChannels);
        const double sampleRate = reader->sampleRate;
        if (numChannels < 1 || numChannels > 2)
            return juce::Result::fail ("input " + quoted (request.inputPath) + " has " + juce::String (numChannels)
                                       + " channels; only mono and stereo are supported");
        if (! (sampleRate > 0.0))
            return juce::Result::fail ("input " + quoted (request.inputPath) + " has no valid sample rate");

        //==========================================================================
        // Declared before the processor, which keeps a pointer to it.
        std::optional<TempoPlayHead> playHead;
        MorvaneEchoAudioProcessor processor;

        const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet);
        layout.outputBuses.add (channelSet);
        if (! processor.setBusesLayout (layout))
            return juce::Result::fail ("the plug-in does not accept " + describeChannels (numChannels) + " audio");

        if (request.preset.isNotEmpty())
            if (const auto applied = applyPreset (processor, request.preset); applied.failed())
                return applied;

        for (const auto& [id, value] : request.assignments)
        {
            auto* param = processor.apvts.getParameter (id);
            if (param == nullptr)
                return juce::Result::fail ("unknown parameter " + quoted (id) + " (see --list-params)");
            setPlainValue (*param, value);
        }

        if (request.bpm.has_value())
        {
            playHead.emplace (*request.bpm, sampleRate);
            processor.setPlayHead (&*playHead);
        }

        const int blockSize = request.blockSize;
        processor.setNonRealtime (true);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        //==========================================================================
        // Everything goes into a hidden file beside the output, which replaces
        // the output only once it is complete; the temporary deletes itself on
        // any early return.
        const juce::TemporaryFile temporary (outFile, juce::TemporaryFile::useHiddenFile);

        {
            auto fileStream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
            if (! fileStream->openedOk())
                return juce::Result::fail ("cannot write beside " + quoted (request.outputPath) + ": "
                                           + fileStream->getStatus().getErrorMessage());

            std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
            auto writer = createWriter (*outFormat, stream, sampleRate, numChannels, bitsPerSample);
            if (writer == nullptr)
                return juce::Result::fail ("cannot write " + outFormat->getFormatName() + " at "
                                           + juce::String (sampleRate) + " Hz, " + describeFormat (sampleFormat));

            const auto inputLength = reader->lengthInSamples;
            const auto tailSeconds = request.tailSeconds.value_or (processor.getTailLengthSeconds());
            const auto tailLength = static_cast<juce::int64> (std::llround (tailSeconds * sampleRate));
            const auto totalLength = inputLength + tailLength;

            ProgressBar progress (console.err,
                                  console.progress
                                      && static_cast<double> (inputLength) / sampleRate > progressMinimumSeconds);

            juce::AudioBuffer<float> buffer (numChannels, blockSize);
            juce::MidiBuffer midi;
            const auto started = juce::Time::getMillisecondCounterHiRes();

            for (juce::int64 position = 0; position < totalLength;)
            {
                const auto n = static_cast<int> (std::min<juce::int64> (blockSize, totalLength - position));
                buffer.setSize (numChannels, n, false, false, true);
                buffer.clear();

                if (position < inputLength)
                {
                    const auto fromFile = static_cast<int> (std::min<juce::int64> (n, inputLength - position));
                    if (! reader->read (&buffer, 0, fromFile, position, true, true))
                        return juce::Result::fail ("reading " + quoted (request.inputPath) + " failed");
                }

                processor.processBlock (buffer, midi);

                if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
                    return juce::Result::fail ("writing " + quoted (request.outputPath) + " failed");

                position += n;
                if (playHead.has_value())
                    playHead->advance (n);
                progress.update (position, totalLength);
            }

            writer.reset(); // finishes the header and closes the file
            progress.finish();

            // The writer reports neither a header it could not finish nor a
            // short write to a full disk; reading the file back shows both.
            std::unique_ptr<juce::AudioFormatReader> check (
                outFormat->createReaderFor (temporary.getFile().createInputStream().release(), true));
            if (check == nullptr || check->lengthInSamples != totalLength
                || static_cast<int> (check->numChannels) != numChannels)
                return juce::Result::fail ("writing " + quoted (request.outputPath) + " did not complete");

            summary.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
            summary.audioSeconds = static_cast<double> (totalLength) / sampleRate;
            summary.sampleRate = sampleRate;
            summary.numChannels = numChannels;
            summary.format = sampleFormat;
        }

        std::error_code ec;
        std::filesystem::rename (
            temporary.getFile().getFullPathName().toStdString(), outFile.getFullPathName().toStdString(), ec);
        if (ec)
            return juce::Result::fail ("cannot move the finished file to " + quoted (request.outputPath) + ": "
                                       + juce::String (ec.message()));

        return juce::Result::ok();
    }

    //==============================================================================
    void listPresets (std::ostream& out)
    {
        MorvaneEchoAudioProcessor processor;
        auto& presets = processor.getPresetManager();

        out << "Factory presets:\n";
        for (const auto& preset : presets.getFactoryPresets())
            out << "  " << preset.name << "\n";

        out << "User presets (" << presets.getUserPresetDir().getFullPathName() << "):\n";
        const auto files = presets.getUserPresetFiles();
        if (files.isEmpty())
            out << "  (none)\n";
        for (const auto& file : files)
            out << "  " << file.getFileNameWithoutExtension() << "\n";
    }

    /** The plain values' units, which the parameters themselves do not carry. */
    juce::String unitOf (const juce::String& id)
    {
        const int index = ParameterTable::indexOf (id.toStdString());
        return index >= 0 ? juce::String (ParameterTable::entries[static_cast<size_t> (index)].unit) : juce::String();
    }

    juce::String plainNumber (float value)
    {
        return juce::String (value, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    void listParameters (std::ostream& out)
    {
        MorvaneEchoAudioProcessor processor;

        for (const auto* id : ParamIDs::hostOrder)
        {
            auto* param = processor.apvts.getParameter (id);
            if (param == nullptr)
                continue;

            const auto& range = param->getNormalisableRange();
            const auto defaultValue = param->convertFrom0to1 (param->getDefaultValue());

            juce::String values;
            if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
            {
                values = "0 (off) or 1 (on)";
            }
            else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
            {
                juce::StringArray names;
                for (int i = 0; i < choice->choices.size(); ++i)
                    names.add (juce::String (i) + " " + choice->choices[i]);
                values = names.joinIntoString (", ");
            }
            else
            {
                values = plainNumber (range.start) + " to " + plainNumber (range.end) + unitOf (id);
            }

            out << juce::String (id).paddedRight (' ', 14) << param->getName (32).paddedRight (' ', 14) << values
                << " (default " << plainNumber (defaultValue) << ")\n";
        }
    }
} // namespace

//==============================================================================
juce::String usage()
{
    return "Usage: morvane-render IN OUT [options]\n"
           "       morvane-render --list-presets | --list-params\n"
           "\n"
           "Runs IN through the MorvaneEcho plug-in and writes the result to OUT, with the\n"
           "input's channel count (mono or stereo) and sample rate.\n"
           "\n"
           "Files: WAV and AIFF only (this build has no FLAC or Ogg support). OUT's\n"
           "extension (.wav, .aif, .aiff) chooses its format.\n"
           "\n"
           "Options:\n"
           "  --preset NAME     start from a preset: a factory name, a user preset's name,\n"
           "                    or the path of a preset file (.xml)\n"
           "  --set ID=VALUE    set a parameter to a plain value (ms, percent, index, 0/1)\n"
           "                    after the preset; repeatable; see --list-params\n"
           "  --bpm N           host tempo for synced delays (default: none, which the\n"
           "                    plug-in plays at 120)\n"
           "  --tail SECONDS    silence appended so echoes ring out (default: 8)\n"
           "  --block N         samples per processed block (default: 512)\n"
           "  --format F        output samples: 'float' (32-bit float, WAV only; the default\n"
           "                    for WAV) or '24' (24-bit integer; the default for AIFF).\n"
           "                    24-bit clips anything beyond full scale.\n"
           "  --force           replace OUT if it exists\n"
           "  --list-presets    print the factory and user presets\n"
           "  --list-params     print the parameter IDs with their ranges\n"
           "  -h, --help        print this text\n"
           "\n"
           "Exit codes: 0 done, 2 refused or failed (nothing is written).\n";
}

std::variant<Request, juce::String> parseCommandLine (const juce::StringArray& args)
{
    Request request;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String inlineValue;
        bool hasInlineValue = false;

        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        std::optional<juce::String> missingValueFor;
        auto value = [&]() -> std::optional<juce::String>
        {
            if (hasInlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args[++i];
            missingValueFor = arg;
            return std::nullopt;
        };

        auto numberFor = [&] (const juce::String& option,
                              const juce::String& text) -> std::variant<double, juce::String>
        {
            if (const auto number = NumberText::whole (text))
                return *number;
            return option + " needs a number, not " + quoted (text);
        };

        if (arg == "-h" || arg == "--help")
        {
            request.help = true;
        }
        else if (arg == "--list-presets")
        {
            request.listPresets = true;
        }
        else if (arg == "--list-params")
        {
            request.listParams = true;
        }
        else if (arg == "--force")
        {
            request.force = true;
        }
        else if (arg == "--preset")
        {
            const auto v = value();
            if (! v)
                return arg + " needs a preset name";
            if (v->trim().isEmpty())
                return arg + " needs a preset name";
            request.preset = *v;
        }
        else if (arg == "--set")
        {
            const auto v = value();
            if (! v || ! v->containsChar ('='))
                return "--set needs ID=VALUE";
            const auto id = v->upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = v->fromFirstOccurrenceOf ("=", false, false);
            if (! isParameterId (id))
                return "unknown parameter " + quoted (id) + " (see --list-params)";
            const auto number = NumberText::whole (text);
            if (! number)
                return "value for " + id + " must be a number, not " + quoted (text);
            request.assignments.emplace_back (id, NumberText::toParameterFloat (*number));
        }
        else if (arg == "--bpm" || arg == "--tail" || arg == "--block")
        {
            const auto v = value();
            if (! v)
                return arg + " needs a number";
            const auto parsed = numberFor (arg, *v);
            if (const auto* message = std::get_if<juce::String> (&parsed))
                return *message;
            const double number = std::get<double> (parsed);

            if (arg == "--bpm")
            {
                if (number <= 0.0 || number > maxBpm)
                    return "--bpm must be above 0 and at most " + juce::String (maxBpm, 0);
                request.bpm = number;
            }
            else if (arg == "--tail")
            {
                if (number < 0.0 || number > maxTailSeconds)
                    return "--tail must be between 0 and " + juce::String (maxTailSeconds, 0) + " seconds";
                request.tailSeconds = number;
            }
            else
            {
                if (number != std::floor (number) || number < 1.0 || number > maxBlockSize)
                    return "--block must be a whole number from 1 to " + juce::String (maxBlockSize);
                request.blockSize = static_cast<int> (number);
            }
        }
        else if (arg == "--format")
        {
            const auto v = value();
            if (! v)
                return arg + " needs 'float' or '24'";
            if (*v == "float" || *v == "32")
                request.format = SampleFormat::float32;
            else if (*v == "24")
                request.format = SampleFormat::pcm24;
            else
                return "--format must be 'float' or '24', not " + quoted (*v);
        }
        else if (arg.startsWith ("-") && arg != "-")
        {
            return "unknown option " + quoted (arg) + " (see --help)";
        }
        else
        {
            positional.add (arg);
        }

        if (missingValueFor)
            return *missingValueFor + " needs a value";
    }

    if (request.help || request.listPresets || request.listParams)
        return request;

    if (positional.size() != 2)
        return positional.size() < 2 ? juce::String ("needs an input and an output file (see --help)")
                                     : "too many file arguments: " + quoted (positional[2]);

    request.inputPath = positional[0];
    request.outputPath = positional[1];
    return request;
}

int run (const juce::StringArray& args, Console& console)
{
    auto fail = [&console] (const juce::String& message)
    {
        console.err << "morvane-render: error: " << message << std::endl;
        return exitFailure;
    };

    const auto parsed = parseCommandLine (args);
    if (const auto* message = std::get_if<juce::String> (&parsed))
        return fail (*message);

    const auto& request = std::get<Request> (parsed);

    if (request.help)
    {
        console.out << usage();
        return exitSuccess;
    }

    if (request.listPresets || request.listParams)
    {
        if (request.listPresets)
            listPresets (console.out);
        if (request.listParams)
            listParameters (console.out);
        return exitSuccess;
    }

    RenderSummary summary;
    if (const auto result = render (request, console, summary); result.failed())
        return fail (result.getErrorMessage());

    const auto speed = summary.wallSeconds > 0.0 ? summary.audioSeconds / summary.wallSeconds : 0.0;
    console.out << "morvane-render: wrote " << request.outputPath << ": " << seconds (summary.audioSeconds) << ", "
                << describeChannels (summary.numChannels) << ", " << juce::String (summary.sampleRate, 0) << " Hz, "
                << describeFormat (summary.format) << ", in " << seconds (summary.wallSeconds) << " ("
                << juce::String (speed, 1) << "x real time)" << std::endl;
    return exitSuccess;
}
std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format,
                                                       std::unique_ptr<juce::OutputStream>& stream,
                                                       double sampleRate,
                                                       int numChannels,
                                                       int bitsPerSample)
{
    // JUCE 8 describes the file with an options object (its positional form
    // is deprecated); JUCE 7 has only the positional form.
#if JUCE_MAJOR_VERSION >= 8
    using Options = juce::AudioFormatWriterOptions;
    const auto options = Options {}
                             .withSampleRate (sampleRate)
                             .withNumChannels (numChannels)
                             .withBitsPerSample (bitsPerSample)
                             .withSampleFormat (bitsPerSample == 32 ? Options::SampleFormat::floatingPoint
                                                                    : Options::SampleFormat::integral);
    return format.createWriterFor (stream, options);
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (numChannels), bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
#endif
}
} // namespace MorvaneRender
