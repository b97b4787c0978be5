#include "RenderJob.h"

#include "ProgressDisplay.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "text/OutsideText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace MorvaneRender
{
namespace
{
    /** The most bytes of samples an input's header may declare: as much as
        the largest output holds (over 49 hours of stereo float at
        768 kHz). */
    constexpr juce::int64 maxInputSampleBytes = juce::int64 { 1 } << 40;

    /** A .wav output that would hold more bytes of samples than this is
        written as RF64, whose sizes are 64-bit; the margin leaves room for
        the header within a 32-bit RIFF size. */
    constexpr juce::int64 maxPlainWavSampleBytes = 0xffffffffLL - (1 << 20);

    juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

    int chunkName (const char* name) { return static_cast<int> (juce::ByteOrder::littleEndianInt (name)); }

    juce::String hertz (double rate);
    juce::String supportedRates();

    /** Puts a stream back where a look at its header found it. */
    struct StreamRewind
    {
        juce::InputStream& stream;
        juce::int64 position;
        ~StreamRewind() { stream.setPosition (position); }
    };

    /** What in a WAV header the tool refuses before any reader parses it;
        nothing for any other stream. Readers have come to grief on a
        channel count that the channel mask does not describe, on an RF64
        data size near the int64 limit, and on rates that do not fit the
        signed fields they keep them in. The tool plays none of those, so it
        looks first, at the numbers as the file states them. Leaves the
        stream where it found it. */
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
            if (dataLength > maxInputSampleBytes)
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
                const auto rate = static_cast<juce::uint32> (in.readInt());
                if (rate == 0)
                    return juce::String ("has no valid sample rate");
                if (rate < minSampleRate || rate > maxSampleRate)
                    return "has a sample rate of " + hertz (rate) + "; only " + supportedRates() + " are supported";
            }
            else if (type == chunkName ("data") && isRF64 && dataLength > 0)
            {
                chunkEnd = in.getPosition() + dataLength + (dataLength & 1);
            }

            in.setPosition (chunkEnd);
        }

        return std::nullopt;
    }

    /** What in an AIFF header the tool refuses before any reader parses
        it; nothing for any other stream. JUCE's reader added as many
        markers and comments to its metadata as a MARK or COMT chunk
        declares, one by one, whether or not the chunk or the file holds
        them: 65535 of them from a 63-byte file took it seconds. Each marker and comment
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

    juce::String supportedRates() { return hertz (minSampleRate) + " to " + hertz (maxSampleRate); }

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
    /** What --format takes for a sample type. */
    juce::String formatArgument (SampleType type)
    {
        switch (type)
        {
            case SampleType::pcm16: return "16";
            case SampleType::pcm24: return "24";
            case SampleType::float32: return "float";
            case SampleType::lossy: return "qN";
        }
        return {};
    }

    juce::String describeChannels (int numChannels) { return numChannels == 1 ? "mono" : "stereo"; }

    juce::String seconds (double s) { return juce::String (s, 2) + " s"; }

    /** A hidden file beside `target` that is deleted when this goes unless
        it was moved into place. Its name is unique among the renders of
        this process and of any other, so that renders into one folder at
        once never meet. */
    class Temporary
    {
    public:
        explicit Temporary (const juce::File& target)
            : file (target.getSiblingFile ("." + target.getFileName() + "." + juce::String (getpid()) + "-"
                                           + juce::String (counter.fetch_add (1)) + ".part"))
        {
        }

        ~Temporary()
        {
            if (! moved)
                file.deleteFile();
        }

        const juce::File& getFile() const noexcept { return file; }
        void markMoved() noexcept { moved = true; }

    private:
        inline static std::atomic<juce::int64> counter { 0 };
        juce::File file;
        bool moved = false;

        JUCE_DECLARE_NON_COPYABLE (Temporary)
    };

    //==============================================================================
    struct RenderSummary
    {
        double audioSeconds = 0.0;
        double wallSeconds = 0.0;
        double sampleRate = 0.0;
        int numChannels = 0;
        Encoding encoding;
    };

    /** One render, as the steps it takes in order. Each step either leaves
        what the next one needs in the members or fails with the message the
        user sees; nothing is written to OUT unless every step succeeds. */
    class RenderJob
    {
    public:
        RenderJob (const Request& r, Console& c, ProgressDisplay::Slot& s) : request (r), console (c), progress (s) {}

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

            outType = fileTypeForExtension (outFile.getFileExtension());
            if (outType == nullptr)
                return fail ("unknown output format " + quoted (outFile.getFileExtension()) + " (see --help)");

            encoding = request.format.value_or (Encoding { outType->sampleTypes.front() });
            if (! canHold (*outType, encoding.type))
            {
                juce::StringArray choices;
                for (const auto type : outType->sampleTypes)
                    choices.add (formatArgument (type));
                return fail (juce::String (outType->name) + " output cannot hold " + describe (encoding)
                             + " samples (use --format " + choices.joinIntoString (" or ") + ")");
            }
            return juce::Result::ok();
        }

        /** A reader for the input, which the tool can play. */
        juce::Result checkInput()
        {
            if (! inFile.hasReadAccess())
                return fail ("input " + quoted (request.inputPath) + " cannot be read");

            auto opened = openInput (inFile.createInputStream(), request.inputPath);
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
            const auto& rates = outType->sampleRates;
            if (! rates.empty() && std::find (rates.begin(), rates.end(), sampleRate) == rates.end())
            {
                juce::StringArray names;
                for (const auto rate : rates)
                    names.add (juce::String (rate));
                return fail (juce::String (outType->name) + " output needs a sample rate of "
                             + names.joinIntoString (", ") + " Hz, but input " + quoted (request.inputPath) + " has "
                             + hertz (sampleRate) + "; choose another output format");
            }

            const auto inputLength = reader->getLength();
            const auto tailSeconds = request.tailSeconds.value_or (processor->getTailLengthSeconds());
            const auto tailSamples = static_cast<juce::int64> (std::llround (tailSeconds * sampleRate));

            const auto bytesPerFrame = juce::int64 { numChannels } * bytesPerSample (encoding.type);
            const auto maxLength = outType->maxSampleBytes / bytesPerFrame;

            // Written so that the sum is formed only when it fits.
            if (tailSamples > maxLength || inputLength > maxLength - tailSamples)
                return fail ("input " + quoted (request.inputPath) + " is too long: with the tail, the output would"
                             + " be longer than a " + describe (encoding) + " " + describeChannels (numChannels) + " "
                             + outType->name + " file can hold (" + juce::String (maxLength) + " samples per channel)");

            totalLength = inputLength + tailSamples;
            writtenType = outType->type;
            if (writtenType == FileType::wav && totalLength * bytesPerFrame > maxPlainWavSampleBytes)
                writtenType = FileType::rf64;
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

            // Preparing seeds the chaos walk afresh, as a host's instances
            // need; a seed given here replaces that, so the render repeats.
            if (request.seed.has_value())
                processor->getEngine().getChaos().setSeed (*request.seed);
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
            if ((value < range.start || value > range.end) && ! request.quiet)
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
            temporary.emplace (outFile);

            auto created =
                SoundFileWriter::create (temporary->getFile(), writtenType, encoding, sampleRate, numChannels);
            if (const auto* problem = std::get_if<juce::String> (&created))
                return fail ("cannot write beside " + quoted (request.outputPath) + ": " + *problem);
            auto writer = std::move (std::get<std::unique_ptr<SoundFileWriter>> (created));

            progress.sampleRate = sampleRate;
            progress.total = totalLength;
            const auto started = juce::Time::getMillisecondCounterHiRes();

            if (const auto played = play (*writer); played.failed())
                return played;

            const auto closed = writer->close();
            if (closed.isNotEmpty())
                return fail ("writing " + quoted (request.outputPath) + " failed: " + closed);

            summary.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
            summary.audioSeconds = static_cast<double> (totalLength) / sampleRate;
            summary.sampleRate = sampleRate;
            summary.numChannels = numChannels;
            summary.encoding = encoding;
            return juce::Result::ok();
        }

        /** The input, then silence up to totalLength, through the processor
            block by block into `writer`. */
        juce::Result play (SoundFileWriter& writer)
        {
            const int blockSize = request.blockSize;
            const auto inputLength = reader->getLength();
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
                    if (! reader->read (buffer, fromFile))
                        return fail ("reading " + quoted (request.inputPath) + " failed");
                }

                processor->processBlock (buffer, midi);

                if (! writer.write (buffer, n))
                    return fail ("writing " + quoted (request.outputPath) + " failed");

                position += n;
                if (playHead.has_value())
                    playHead->advance (n);
                progress.done.store (position, std::memory_order_relaxed);
            }

            return juce::Result::ok();
        }

        /** The writer reports neither a header it could not finish nor a
            short write to a full disk; reading the file back shows both. */
        juce::Result verify()
        {
            auto check = SoundFileReader::open (temporary->getFile().createInputStream());
            const auto* written = std::get_if<std::unique_ptr<SoundFileReader>> (&check);
            if (written == nullptr || (*written)->getLength() != totalLength
                || (*written)->getNumChannels() != numChannels)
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
            temporary->markMoved();
            return juce::Result::ok();
        }

        const Request& request;
        Console& console;
        ProgressDisplay::Slot& progress;
        juce::File inFile, outFile;
        const FileTypeInfo* outType = nullptr;
        FileType writtenType = FileType::wav;
        Encoding encoding;

        std::unique_ptr<SoundFileReader> reader;
        int numChannels = 0;
        double sampleRate = 0.0;

        // Declared before the processor, which keeps a pointer to it.
        std::optional<TempoPlayHead> playHead;
        std::unique_ptr<MorvaneEchoAudioProcessor> processor;

        std::optional<Temporary> temporary;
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

    void reportWritten (std::ostream& out, const juce::String& outputPath, const RenderSummary& summary)
    {
        const auto speed = summary.wallSeconds > 0.0 ? summary.audioSeconds / summary.wallSeconds : 0.0;
        out << "morvane-render: wrote " << outputPath << ": " << seconds (summary.audioSeconds) << ", "
            << describeChannels (summary.numChannels) << ", " << juce::String (summary.sampleRate, 0) << " Hz, "
            << describe (summary.encoding) << ", in " << seconds (summary.wallSeconds) << " ("
            << juce::String (speed, 1) << "x real time)" << std::endl;
    }

    //==============================================================================
    /** One file of a batch: its own request, and once rendered, what the
        user is told about it. */
    struct BatchFile
    {
        Request request;
        /** Set when the file is refused before it is rendered. */
        juce::String problem;
        std::string out, err;
        bool failed = false;
    };

    /** Where a batch puts an input: the output folder, the input's name,
        the extension asked for or the input's own. */
    juce::String batchOutputPath (const Request& request, const juce::String& inputPath)
    {
        const auto name =
            juce::File::createFileWithoutCheckingPath ("/" + inputPath.fromLastOccurrenceOf ("/", false, false));
        const auto extension = request.outFormat.value_or (name.getFileExtension());
        auto folder = request.outputDir;
        while (folder.length() > 1 && folder.endsWithChar ('/'))
            folder = folder.dropLastCharacters (1);
        return (folder == "/" ? juce::String() : folder) + "/" + name.getFileNameWithoutExtension() + extension;
    }

    /** The requests of a batch: every input into the output folder. Two
        inputs that would write the same output are refused here, before
        either renders. */
    std::vector<BatchFile> planBatch (const Request& request)
    {
        std::vector<BatchFile> files;
        std::map<juce::String, juce::String> outputs; // output path -> the input that has it
        for (const auto& input : request.inputPaths)
        {
            BatchFile file { request, {}, {}, {}, false };
            file.request.inputPath = input;
            file.request.outputPath = batchOutputPath (request, input);
            file.request.inputPaths.clear();

            const auto [taken, isNew] = outputs.emplace (file.request.outputPath, input);
            if (! isNew)
                file.problem = "input " + quoted (input) + " would be written to " + quoted (file.request.outputPath)
                               + ", as input " + quoted (taken->second) + " is";
            files.push_back (std::move (file));
        }
        return files;
    }

    /** Renders `files` with `numWorkers` workers, each file by its own
        processor, so that a file comes out the same whichever worker renders
        it and beside whichever others. A file that fails leaves no output;
        the others go on. Each file's lines are printed together once it is
        done. Returns how many failed. */
    juce::int64 renderFiles (std::vector<BatchFile>& files, int numWorkers, const Request& request, Console& console)
    {
        numWorkers = std::max (1, std::min (numWorkers, static_cast<int> (files.size())));
        ProgressDisplay display (
            console.err, console.progress && ! request.quiet, numWorkers, static_cast<int> (files.size()));
        std::atomic<size_t> next { 0 };

        auto work = [&] (int worker)
        {
            for (auto index = next.fetch_add (1); index < files.size(); index = next.fetch_add (1))
            {
                auto& file = files[index];
                std::ostringstream out, err;
                Console own { out, err, false };
                double audioSeconds = 0.0;

                display.begin (worker,
                               juce::File::createFileWithoutCheckingPath (file.request.outputPath).getFileName());
                if (file.problem.isNotEmpty())
                {
                    file.failed = true;
                    refuse (own, file.problem);
                }
                else
                {
                    RenderSummary summary;
                    const auto result = RenderJob (file.request, own, display.slot (worker)).run (summary);
                    if (result.failed())
                    {
                        file.failed = true;
                        refuse (own, result.getErrorMessage());
                    }
                    else
                    {
                        audioSeconds = summary.audioSeconds;
                        if (! request.quiet)
                            reportWritten (out, file.request.outputPath, summary);
                    }
                }
                display.end (worker, audioSeconds);

                display.print (
                    [&]
                    {
                        console.err << err.str() << std::flush;
                        console.out << out.str() << std::flush;
                    });
            }
        };

        std::vector<std::thread> workers;
        for (int i = 1; i < numWorkers; ++i)
            workers.emplace_back (work, i);
        work (0);
        for (auto& worker : workers)
            worker.join();

        return std::count_if (files.begin(), files.end(), [] (const auto& f) { return f.failed; });
    }

    int runBatch (const Request& request, Console& console)
    {
        const auto folder = fileFromArgument ("output folder", request.outputDir);
        if (const auto* problem = std::get_if<juce::String> (&folder))
            return refuse (console, *problem);
        if (! std::get<juce::File> (folder).isDirectory())
            return refuse (console, "output folder " + quoted (request.outputDir) + " does not exist");

        auto files = planBatch (request);
        const auto cores = static_cast<int> (std::max (1u, std::thread::hardware_concurrency()));
        const auto numFailed = renderFiles (files, request.jobs.value_or (cores), request, console);

        const auto total = static_cast<juce::int64> (files.size());
        const auto summary = "morvane-render: " + juce::String (total) + (total == 1 ? " file, " : " files, ")
                             + juce::String (total - numFailed) + " rendered, " + juce::String (numFailed) + " failed";
        if (numFailed > 0)
            console.err << summary << std::endl;
        else if (! request.quiet)
            console.out << summary << std::endl;
        return numFailed > 0 ? exitFailure : exitSuccess;
    }
} // namespace

//==============================================================================
std::variant<Input, juce::String> openInput (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    auto refusal = [&name] (const juce::String& problem) { return "input " + quoted (name) + " " + problem; };

    if (stream == nullptr)
        return refusal ("cannot be read");

    if (auto problem = wavHeaderProblem (*stream); problem || (problem = aiffHeaderProblem (*stream)))
        return refusal (*problem);

    auto opened = SoundFileReader::open (std::move (stream));
    if (const auto* problem = std::get_if<juce::String> (&opened))
        return refusal ("is not an audio file this tool can read (" + *problem + ")");

    Input input;
    input.reader = std::move (std::get<std::unique_ptr<SoundFileReader>> (opened));

    const auto numChannels = input.reader->getNumChannels();
    if (numChannels < 1 || numChannels > 2)
        return refusal ("has " + juce::String (numChannels) + " channels; only mono and stereo are supported");

    // Written so that NaN is refused too.
    const auto rate = input.reader->getSampleRate();
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return refusal ("has no valid sample rate");
    if (! (rate >= minSampleRate && rate <= maxSampleRate))
        return refusal ("has a sample rate of " + hertz (rate) + "; only " + supportedRates() + " are supported");

    const auto length = input.reader->getLength();
    if (length < 0)
        return refusal ("declares a negative length");
    if (length > maxInputSampleBytes / numChannels)
        return refusal ("declares " + juce::String (length) + " samples per channel, more than the tool reads");

    input.numChannels = numChannels;
    input.sampleRate = rate;
    input.length = length;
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

    if (request.isBatch())
        return runBatch (request, console);

    std::vector<BatchFile> single { BatchFile { request, {}, {}, {}, false } };
    return renderFiles (single, 1, request, console) > 0 ? exitFailure : exitSuccess;
}
} // namespace MorvaneRender
