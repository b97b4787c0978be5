#include "InputFile.h"

#include "Messages.h"

#include <cmath>
#include <optional>

namespace MorvaneRender
{
namespace
{
    int chunkName (const char* name) { return static_cast<int> (juce::ByteOrder::littleEndianInt (name)); }

    juce::String supportedRates() { return hertz (minSampleRate) + " to " + hertz (maxSampleRate); }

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
            if (dataLength > largestOutputSampleBytes)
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
} // namespace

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
    if (length > largestOutputSampleBytes / numChannels)
        return refusal ("declares " + juce::String (length) + " samples per channel, more than the tool reads");

    input.numChannels = numChannels;
    input.sampleRate = rate;
    input.length = length;
    return input;
}
} // namespace MorvaneRender
