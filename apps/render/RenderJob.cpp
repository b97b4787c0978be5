#include "RenderJob.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "text/OutsideText.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace MorvaneRender
{
namespace
{
    /** Shorter inputs finish before a progress bar would be worth drawing. */
    constexpr double progressMinimumSeconds = 3.0;

    /** The most bytes of samples an output may hold. JUCE's AIFF writer puts
        the sizes in the header as signed 32-bit numbers, so an AIFF file
        stops short of 2 GiB, less room for the header. A WAV file turns into
        RF64, with 64-bit sizes, past 4 GiB; its bound of 1 TiB is beyond any
        real render (over 49 hours of stereo float at 768 kHz) and keeps
        every count of samples, bytes and progress far inside an int64. */
    constexpr juce::int64 maxAiffSampleBytes = std::numeric_limits<std::int32_t>::max() - 65536;
    constexpr juce::int64 maxWavSampleBytes = juce::int64 { 1 } << 40;

    juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

    int chunkName (const char* name) { return static_cast<int> (juce::ByteOrder::littleEndianInt (name)); }

    /** Puts a stream back where a look at its header found it. */
    struct StreamRewind
    {
        juce::InputStream& stream;
        juce::int64 position;
        ~StreamRewind() { stream.setPosition (position); }
    };

    /** What in a WAV header the tool refuses before JUCE's reader parses
        it, walking the chunks as that reader does; nothing for any other
        stream. Given a channel count that its channel mask does not
        describe, the reader names the extra channels past the end of its
        channel type enumeration, and an RF64 data size near the int64 limit
        overflows its arithmetic. The tool plays neither, so it looks first.
        Leaves the stream where it found it. */
    std::optional<juce::String> wavHeaderProblem (juce::InputStream& in)
    {
        const StreamRewind rewind { in, in.getPosition() };

        const auto first = in.readInt();
        const bool isRF64 = first == chunkName ("RF64");
        juce::uint64 end = 0;

        if (isRF64)
            in.skipNextBytes (4);
        else if (first == chunkName ("RIFF"))
            end = static_cast<juce::uint64> (static_cast<juce::uint32> (in.readInt()))
                  + static_cast<juce::uint64> (in.getPosition());
        else
            return std::nullopt;

        const auto riffStart = in.getPosition();
        if (in.readInt() != chunkName ("WAVE"))
            return std::nullopt;

        juce::int64 dataLength = 0;
        if (isRF64 && in.readInt() == chunkName ("ds64"))
        {
            const auto length = static_cast<juce::uint32> (in.readInt());
            if (length < 28)
                return std::nullopt; // the reader gives up here too
            const auto chunkEnd = in.getPosition() + length + (length & 1);
            end = static_cast<juce::uint64> (in.readInt64()) + static_cast<juce::uint64> (riffStart);
            dataLength = in.readInt64();
            if (dataLength > maxWavSampleBytes)
                return "declares " + juce::String (dataLength) + " bytes of samples, more than the tool reads";
            in.setPosition (chunkEnd);
        }

        while (static_cast<juce::uint64> (in.getPosition()) < end && ! in.isExhausted())
        {
            const auto type = in.readInt();
            const auto length = static_cast<juce::uint32> (in.readInt());
            auto chunkEnd = in.getPosition() + length + (length & 1);

            if (type == chunkName ("fmt "))
            {
                in.skipNextBytes (2); // the format tag
                const auto numChannels = static_cast<juce::uint16> (in.readShort());
                if (numChannels > 2)
                    return "has " + juce::String (numChannels) + " channels; only mono and stereo are supported";
            }
            else if (type == chunkName ("data") && isRF64 && dataLength > 0)
            {
                chunkEnd = in.getPosition() + dataLength + (dataLength & 1);
            }

            in.setPosition (chunkEnd);
        }

        return std::nullopt;
    }

    /** What in an AIFF header the tool refuses before JUCE's reader parses
        it; nothing for any other stream. That reader adds as many markers
        and comments to its metadata as a MARK or COMT chunk declares, one
        by one, whether or not the chunk or the file holds them: 65535 of
        them from a 63-byte file take it seconds. Each marker and comment
        takes at least eight bytes, so a count its chunk cannot hold, or a
        chunk that runs past the end of the file, is damage. Leaves the
        stream where it found it. */
    std::optional<juce::String> aiffHeaderProblem (juce::InputStream& in)
    {
        const StreamRewind rewind { in, in.getPosition() };

        if (in.readInt() != chunkName ("FORM"))
            return std::nullopt;

        const auto formLength = static_cast<juce::int64> (static_cast<juce::uint32> (in.readIntBigEndian()));
        const auto formEnd = in.getPosition() + formLength;
        const auto formType = in.readInt();

        if (formType != chunkName ("AIFF") && formType != chunkName ("AIFC"))
            return std::nullopt;

        const auto total = in.getTotalLength();

        while (in.getPosition() < formEnd && ! in.isExhausted())
        {
            const auto type = in.readInt();
            const auto length = static_cast<juce::int64> (static_cast<juce::uint32> (in.readIntBigEndian()));
            const auto chunkEnd = in.getPosition() + length;

            if (type == chunkName ("MARK") || type == chunkName ("COMT"))
            {
                const auto count = static_cast<juce::uint16> (in.readShortBigEndian());
                const bool pastTheEnd = total >= 0 && chunkEnd > total;

                if (pastTheEnd || 2 + 8 * static_cast<juce::int64> (count) > length)
                    return "declares " + juce::String (count) + (type == chunkName ("MARK") ? " markers" : " comments")
                           + " that its AIFF header does not hold";
            }

            in.setPosition (chunkEnd + (chunkEnd & 1));
        }

        return std::nullopt;
    }

    int refuse (Console& console, const juce::String& message)
    {
        console.err << "morvane-render: error: " << message << std::endl;
        return exitFailure;
    }

    /** A rate as a reader reports it: whole numbers without a fraction or an
        exponent, so the user sees the number the file declares. */
    juce::String hertz (double rate)
    {
        if (rate == std::floor (rate) && std::abs (rate) < 1.0e15)
            return juce::String (static_cast<juce::int64> (rate)) + " Hz";
        return juce::String (rate, 3) + " Hz";
    }

    /** The working directory, read here rather than by JUCE, which would
        make a string of whatever bytes getcwd() returns. */
    std::variant<juce::File, juce::String> workingDirectory()
    {
        std::vector<char> buffer (4096);

        while (getcwd (buffer.data(), buffer.size()) == nullptr)
        {
            if (errno != ERANGE || buffer.size() >= (size_t { 1 } << 20))
            {
                const auto reason = std::error_code (errno, std::generic_category()).message();
                return "the working directory cannot be read (" + OutsideText::printable (reason) + ")";
            }
            buffer.resize (buffer.size() * 2);
        }

        const std::string_view bytes (buffer.data());
        if (const auto path = OutsideText::fromUtf8 (bytes); path.has_value() && path->startsWithChar ('/'))
            return juce::File (*path);
        return "the working directory " + quoted (OutsideText::printable (bytes)) + " is not valid UTF-8 text";
    }

    /** The file a path on the command line names: an absolute path as it
        is, anything else inside the working directory. A leading "~" is an
        ordinary character here: the shell has expanded what it meant to,
        and JUCE would read it as a home folder, from bytes no check has
        seen. `what` names the argument in the message of a refusal. */
    std::variant<juce::File, juce::String> fileFromArgument (const juce::String& what, const juce::String& path)
    {
        if (path.startsWithChar ('/'))
            return juce::File (path);

        const auto cwd = workingDirectory();
        if (const auto* problem = std::get_if<juce::String> (&cwd))
            return what + " " + quoted (path) + " is relative, but " + *problem + "; give its full path";

        // "./" first, so that getChildFile() never takes a leading "~" for
        // the home folder.
        return std::get<juce::File> (cwd).getChildFile ("./" + path);
    }

    juce::String plainNumber (float value)
    {
        return juce::String (value, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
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

    /** Applies a preset given as a file path, a user preset name or a factory
        name. A path is anything with a folder separator or an .xml ending; a
        name is looked up among the user presets first, as the editor does,
        and a factory name may be typed in any case. */
    juce::Result applyPreset (MorvaneEchoAudioProcessor& processor, const juce::String& name)
    {
        auto& presets = processor.getPresetManager();
        juce::File file;
        int parametersSet = 0;

        if (name.containsChar ('/') || name.endsWithIgnoreCase (".xml"))
        {
            const auto resolved = fileFromArgument ("preset file", name);
            if (const auto* problem = std::get_if<juce::String> (&resolved))
                return juce::Result::fail (*problem);
            file = std::get<juce::File> (resolved);
            if (! file.existsAsFile())
                return juce::Result::fail ("preset file " + quoted (name) + " not found");
            parametersSet = presets.loadUserPreset (file);
        }
        else
        {
            const auto applied = presets.applyPreset (name, PresetManager::FactoryNames::anyCase);
            if (! applied.has_value())
                return juce::Result::fail ("unknown preset " + quoted (name) + " (see --list-presets)");
            if (applied->source == PresetManager::AppliedPreset::Source::factory)
                return juce::Result::ok();
            file = applied->file;
            parametersSet = applied->parametersSet;
        }

        // The loader quietly ignores what it cannot read, as the plug-in
        // must; here a preset that sets nothing is a mistake worth reporting.
        if (parametersSet == 0)
            return juce::Result::fail (quoted (file.getFullPathName()) + " is not a MorvaneEcho preset file");
        return juce::Result::ok();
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

    /** One render, as the steps it takes in order. Each step either leaves
        what the next one needs in the members or fails with the message the
        user sees; nothing is written to OUT unless every step succeeds. */
    class RenderJob
    {
    public:
        RenderJob (const Request& r, Console& c) : request (r), console (c) { formats.registerBasicFormats(); }

        juce::Result run (RenderSummary& result)
        {
            using Step = juce::Result (RenderJob::*)();
            for (const Step step : { &RenderJob::checkFiles,
                                     &RenderJob::checkInput,
                                     &RenderJob::configurePlugin,
                                     &RenderJob::renderToTemporary,
                                     &RenderJob::verify,
                                     &RenderJob::moveIntoPlace })
                if (const auto outcome = (this->*step)(); outcome.failed())
                    return outcome;

            result = summary;
            return juce::Result::ok();
        }

    private:
        static juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

        /** The input is there, the output may be written (and is not the
            input), and the output's format can hold the samples asked for. */
        juce::Result checkFiles()
        {
            const auto in = fileFromArgument ("input", request.inputPath);
            if (const auto* problem = std::get_if<juce::String> (&in))
                return fail (*problem);
            const auto out = fileFromArgument ("output", request.outputPath);
            if (const auto* problem = std::get_if<juce::String> (&out))
                return fail (*problem);
            inFile = std::get<juce::File> (in);
            outFile = std::get<juce::File> (out);

            if (! inFile.existsAsFile())
                return fail ("input " + quoted (request.inputPath) + " not found");

            if (outFile.exists())
            {
                std::error_code ec;
                if (std::filesystem::equivalent (
                        inFile.getFullPathName().toStdString(), outFile.getFullPathName().toStdString(), ec))
                    return fail ("output " + quoted (request.outputPath) + " is the input file");
                if (outFile.isDirectory())
                    return fail ("output " + quoted (request.outputPath) + " is a folder");
                if (! request.force)
                    return fail ("output " + quoted (request.outputPath)
                                 + " already exists (use --force to replace it)");
            }

            if (! outFile.getParentDirectory().isDirectory())
                return fail ("folder of output " + quoted (request.outputPath) + " does not exist");

            outFormat = formats.findFormatForFileExtension (outFile.getFileExtension());
            if (outFormat == nullptr)
                return fail ("unknown output format " + quoted (outFile.getFileExtension()) + " (WAV and AIFF only)");

            const auto depths = outFormat->getPossibleBitDepths();
            sampleFormat = request.format.value_or (depths.contains (32) ? SampleFormat::float32 : SampleFormat::pcm24);
            if (! depths.contains (bitDepthOf (sampleFormat)))
                return fail (outFile.getFileExtension().substring (1).toUpperCase() + " output cannot hold "
                             + describeFormat (sampleFormat) + " samples (use --format 24)");
            return juce::Result::ok();
        }

        /** A reader for the input, which the tool can play. */
        juce::Result checkInput()
        {
            if (! inFile.hasReadAccess())
                return fail ("input " + quoted (request.inputPath) + " cannot be read");

            auto opened = openInput (formats, inFile.createInputStream(), request.inputPath);
            if (const auto* problem = std::get_if<juce::String> (&opened))
                return fail (*problem);

            auto& input = std::get<Input> (opened);
            reader = std::move (input.reader);
            numChannels = input.numChannels;
            sampleRate = input.sampleRate;
            return juce::Result::ok();
        }

        /** The length of the output, the input and the tail, which the
            output's format must be able to hold. */
        juce::Result planLength()
        {
            const auto inputLength = reader->lengthInSamples;
            const auto tailSeconds = request.tailSeconds.value_or (processor->getTailLengthSeconds());
            const auto tailSamples = static_cast<juce::int64> (std::llround (tailSeconds * sampleRate));

            const bool isWav = dynamic_cast<juce::WavAudioFormat*> (outFormat) != nullptr;
            const auto bytesPerFrame = numChannels * bitDepthOf (sampleFormat) / 8;
            const auto maxLength = (isWav ? maxWavSampleBytes : maxAiffSampleBytes) / bytesPerFrame;

            // Written so that the sum is formed only when it fits.
            if (tailSamples > maxLength || inputLength > maxLength - tailSamples)
                return fail ("input " + quoted (request.inputPath) + " is too long: with the tail, the output would"
                             + " be longer than a " + describeFormat (sampleFormat) + " "
                             + describeChannels (numChannels) + (isWav ? " WAV" : " AIFF") + " file can hold ("
                             + juce::String (maxLength) + " samples per channel)");

            totalLength = inputLength + tailSamples;
            return juce::Result::ok();
        }

        /** The processor with the input's layout, the preset, the settings
            and the tempo, prepared to play. */
        juce::Result configurePlugin()
        {
            processor = std::make_unique<MorvaneEchoAudioProcessor>();

            // Before anything is prepared or sized for the length.
            if (const auto planned = planLength(); planned.failed())
                return planned;

            const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (channelSet);
            layout.outputBuses.add (channelSet);
            if (! processor->setBusesLayout (layout))
                return fail ("the plug-in does not accept " + describeChannels (numChannels) + " audio");

            if (request.preset.isNotEmpty())
                if (const auto applied = applyPreset (*processor, request.preset); applied.failed())
                    return applied;

            for (const auto& [id, value] : request.assignments)
                if (const auto assigned = assign (id, value); assigned.failed())
                    return assigned;

            if (request.bpm.has_value())
            {
                playHead.emplace (*request.bpm, sampleRate);
                processor->setPlayHead (&*playHead);
            }

            processor->setNonRealtime (true);
            processor->setRateAndBufferSizeDetails (sampleRate, request.blockSize);
            processor->prepareToPlay (sampleRate, request.blockSize);
            return juce::Result::ok();
        }

        /** Sets one --set value. The parameter's range clamps it, and the user
            hears of it: a value meant in other units (5 for 5 %) would
            otherwise render at the end of the range without a word. */
        juce::Result assign (const juce::String& id, float value)
        {
            auto* param = processor->apvts.getParameter (id);
            if (param == nullptr)
                return fail ("unknown parameter " + quoted (id) + " (see --list-params)");

            Parameters::setPlainInGesture (*param, value);

            const auto& range = param->getNormalisableRange();
            if (value < range.start || value > range.end)
                console.err << "morvane-render: warning: --set " << id << "=" << plainNumber (value)
                            << " is outside its range (" << plainNumber (range.start) << " to "
                            << plainNumber (range.end) << "); using " << id << "="
                            << plainNumber (Parameters::plainValueOf (*param)) << std::endl;
            return juce::Result::ok();
        }

        /** Everything goes into a hidden file beside the output, which
            replaces the output only once it is complete; the temporary
            deletes itself when the job ends without moving it. */
        juce::Result renderToTemporary()
        {
            temporary.emplace (outFile, juce::TemporaryFile::useHiddenFile);

            auto fileStream = std::make_unique<juce::FileOutputStream> (temporary->getFile());
            if (! fileStream->openedOk())
                return fail ("cannot write beside " + quoted (request.outputPath) + ": "
                             + fileStream->getStatus().getErrorMessage());

            std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
            auto writer = createWriter (*outFormat, stream, sampleRate, numChannels, bitDepthOf (sampleFormat));
            if (writer == nullptr)
                return fail ("cannot write " + outFormat->getFormatName() + " at " + juce::String (sampleRate) + " Hz, "
                             + describeFormat (sampleFormat));

            const auto inputLength = reader->lengthInSamples;
            ProgressBar progress (console.err,
                                  console.progress
                                      && static_cast<double> (inputLength) / sampleRate > progressMinimumSeconds);
            const auto started = juce::Time::getMillisecondCounterHiRes();

            if (const auto played = play (*writer, progress); played.failed())
                return played;

            writer.reset(); // finishes the header and closes the file
            progress.finish();

            summary.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
            summary.audioSeconds = static_cast<double> (totalLength) / sampleRate;
            summary.sampleRate = sampleRate;
            summary.numChannels = numChannels;
            summary.format = sampleFormat;
            return juce::Result::ok();
        }

        /** The input, then silence up to totalLength, through the processor
            block by block into `writer`. */
        juce::Result play (juce::AudioFormatWriter& writer, ProgressBar& progress)
        {
            const int blockSize = request.blockSize;
            const auto inputLength = reader->lengthInSamples;
            juce::AudioBuffer<float> buffer (numChannels, blockSize);
            juce::MidiBuffer midi;

            for (juce::int64 position = 0; position < totalLength;)
            {
                const auto n = static_cast<int> (std::min<juce::int64> (blockSize, totalLength - position));
                buffer.setSize (numChannels, n, false, false, true);
                buffer.clear();

                if (position < inputLength)
                {
                    const auto fromFile = static_cast<int> (std::min<juce::int64> (n, inputLength - position));
                    if (! reader->read (&buffer, 0, fromFile, position, true, true))
                        return fail ("reading " + quoted (request.inputPath) + " failed");
                }

                processor->processBlock (buffer, midi);

                if (! writer.writeFromAudioSampleBuffer (buffer, 0, n))
                    return fail ("writing " + quoted (request.outputPath) + " failed");

                position += n;
                if (playHead.has_value())
                    playHead->advance (n);
                progress.update (position, totalLength);
            }

            return juce::Result::ok();
        }

        /** The writer reports neither a header it could not finish nor a
            short write to a full disk; reading the file back shows both. */
        juce::Result verify()
        {
            std::unique_ptr<juce::AudioFormatReader> check (
                outFormat->createReaderFor (temporary->getFile().createInputStream().release(), true));
            if (check == nullptr || check->lengthInSamples != totalLength
                || static_cast<int> (check->numChannels) != numChannels)
                return fail ("writing " + quoted (request.outputPath) + " did not complete");
            return juce::Result::ok();
        }

        juce::Result moveIntoPlace()
        {
            std::error_code ec;
            std::filesystem::rename (
                temporary->getFile().getFullPathName().toStdString(), outFile.getFullPathName().toStdString(), ec);
            if (ec)
                return fail ("cannot move the finished file to " + quoted (request.outputPath) + ": "
                             + juce::String (ec.message()));
            return juce::Result::ok();
        }

        const Request& request;
        Console& console;
        juce::AudioFormatManager formats;

        juce::File inFile, outFile;
        juce::AudioFormat* outFormat = nullptr;
        SampleFormat sampleFormat = SampleFormat::float32;

        std::unique_ptr<juce::AudioFormatReader> reader;
        int numChannels = 0;
        double sampleRate = 0.0;

        // Declared before the processor, which keeps a pointer to it.
        std::optional<TempoPlayHead> playHead;
        std::unique_ptr<MorvaneEchoAudioProcessor> processor;

        std::optional<juce::TemporaryFile> temporary;
        juce::int64 totalLength = 0;
        RenderSummary summary;
    };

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
std::variant<Input, juce::String>
    openInput (juce::AudioFormatManager& formats, std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    auto refusal = [&name] (const juce::String& problem) { return "input " + quoted (name) + " " + problem; };

    if (stream == nullptr)
        return refusal ("cannot be read");

    if (auto problem = wavHeaderProblem (*stream); problem || (problem = aiffHeaderProblem (*stream)))
        return refusal (*problem);

    Input input;
    input.reader.reset (formats.createReaderFor (std::move (stream)));
    if (input.reader == nullptr)
        return refusal ("is not a WAV or AIFF file this tool can read");

    const auto numChannels = input.reader->numChannels;
    if (numChannels < 1 || numChannels > 2)
        return refusal ("has " + juce::String (numChannels) + " channels; only mono and stereo are supported");

    // JUCE's AIFF reader takes any sample size a header declares, and with
    // frames wider than its read buffer it loops for ever without reading.
    const auto bits = input.reader->bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refusal ("has " + juce::String (bits) + "-bit samples; only 8, 16, 24 and 32-bit are supported");

    // Written so that NaN is refused too.
    const auto rate = input.reader->sampleRate;
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return refusal ("has no valid sample rate");
    if (! (rate >= minSampleRate && rate <= maxSampleRate))
        return refusal ("has a sample rate of " + hertz (rate) + "; only " + hertz (minSampleRate) + " to "
                        + hertz (maxSampleRate) + " are supported");

    if (input.reader->lengthInSamples < 0)
        return refusal ("declares a negative length");

    input.numChannels = static_cast<int> (numChannels);
    input.sampleRate = rate;
    input.length = input.reader->lengthInSamples;
    return input;
}

int run (int argc, const char* const* argv, Console& console)
{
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

    if (request.listPresets || request.listParams)
    {
        if (request.listPresets)
            listPresets (console.out);
        if (request.listParams)
            listParameters (console.out);
        return exitSuccess;
    }

    RenderSummary summary;
    if (const auto result = RenderJob (request, console).run (summary); result.failed())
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
