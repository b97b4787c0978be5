#include "RenderJob.h"

#include "InputFile.h"
#include "Messages.h"
#include "Paths.h"

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <unistd.h>

namespace MorvaneRender
{
namespace
{
    /** A .wav output that would hold more bytes of samples than this is
        written as RF64, whose sizes are 64-bit; the margin leaves room for
        the header within a 32-bit RIFF size. */
    constexpr juce::int64 maxPlainWavSampleBytes = 0xffffffffLL - (1 << 20);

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
} // namespace

juce::Result
    renderFile (const Request& request, Console& console, ProgressDisplay::Slot& progress, RenderSummary& summary)
{
    return RenderJob (request, console, progress).run (summary);
}

void reportWritten (std::ostream& out, const juce::String& outputPath, const RenderSummary& summary)
{
    const auto speed = summary.wallSeconds > 0.0 ? summary.audioSeconds / summary.wallSeconds : 0.0;
    out << "morvane-render: wrote " << outputPath << ": " << seconds (summary.audioSeconds) << ", "
        << describeChannels (summary.numChannels) << ", " << juce::String (summary.sampleRate, 0) << " Hz, "
        << describe (summary.encoding) << ", in " << seconds (summary.wallSeconds) << " (" << juce::String (speed, 1)
        << "x real time)" << std::endl;
}
} // namespace MorvaneRender
