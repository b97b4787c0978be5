/*
 * Maps the tool's file and sample types onto libsndfile format codes, and wraps libsndfile for
 * reading from a caller's juce::InputStream and for writing to a descriptor opened here. The
 * reader hands libsndfile a table of callbacks over the stream and checks the declared encoding
 * against the ones the tool reads. It then converts interleaved frames into a planar AudioBuffer.
 * The writer checks type, sample type and rate before any file exists, then sets quality, clipping
 * or the PEAK chunk by encoding, and interleaves frames on the way out. Each object reuses one
 * scratch vector, and each Handle closes any SNDFILE still open when it is destroyed.
 */
#include "SoundFile.h"

#include "core/text/OutsideText.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace MorvaneRender
{
namespace
{
    /** AIFF and AIFC keep their sizes in 32-bit fields, which some readers
        take as signed; the room for the header is left free. */
    constexpr juce::int64 aiffSampleBytes = std::numeric_limits<std::int32_t>::max() - 65536;

    /** FLAC counts the frames of a file in 36 bits: at up to 3 bytes a
        sample, 64 GiB stays inside that for mono and stereo. */
    constexpr juce::int64 flacSampleBytes = juce::int64 { 1 } << 36;

    // Short names for the sample types, used by the switches and the table of file types below.
    constexpr auto pcm16 = SampleType::pcm16;
    constexpr auto pcm24 = SampleType::pcm24;
    constexpr auto float32 = SampleType::float32;
    constexpr auto lossy = SampleType::lossy;

    // libsndfile's container code for each type. AIFC shares the AIFF container, and Vorbis and
    // Opus both live in Ogg, told apart only by subFormatOf; 0 comes back only for a value outside
    // the enum.
    int majorFormatOf (FileType type)
    {
        switch (type)
        {
            case FileType::wav: return SF_FORMAT_WAV;
            case FileType::rf64: return SF_FORMAT_RF64;
            case FileType::w64: return SF_FORMAT_W64;
            case FileType::aiff: return SF_FORMAT_AIFF;
            case FileType::aifc: return SF_FORMAT_AIFF;
            case FileType::flac: return SF_FORMAT_FLAC;
            case FileType::vorbis: return SF_FORMAT_OGG;
            case FileType::opus: return SF_FORMAT_OGG;
            case FileType::caf: return SF_FORMAT_CAF;
        }
        return 0;
    }

    // The encoding half of the format code; lossy picks Opus only for the Opus file type and
    // Vorbis otherwise. create ORs this with majorFormatOf and leaves sf_format_check to reject
    // pairs libsndfile cannot write.
    int subFormatOf (FileType type, SampleType sampleType)
    {
        switch (sampleType)
        {
            case pcm16: return SF_FORMAT_PCM_16;
            case pcm24: return SF_FORMAT_PCM_24;
            case float32: return SF_FORMAT_FLOAT;
            case lossy: return type == FileType::opus ? SF_FORMAT_OPUS : SF_FORMAT_VORBIS;
        }
        return 0;
    }

    /** libsndfile's words for an error. Through the gate like any text from
        outside the tool: the library's messages may quote what it read. */
    juce::String errorText (SNDFILE* file)
    {
        // Trailing whitespace and full stops are cut, so the text can sit inside the tool's own
        // sentences.
        return OutsideText::printable (sf_strerror (file)).trimEnd().trimCharactersAtEnd (".");
    }

    //==============================================================================
    /** libsndfile's view of a juce::InputStream. */
    sf_count_t streamLength (void* user) { return static_cast<juce::InputStream*> (user)->getTotalLength(); }

    // Turns libsndfile's whence into an absolute target: 0 for SEEK_SET, the stream's position for
    // SEEK_CUR, its total length for SEEK_END. For example, SEEK_END with offset -8 on a 100-byte
    // stream aims at 92. A target below 0 or past int64's top gives -1; otherwise the position the
    // stream actually reports after setPosition is returned.
    sf_count_t streamSeek (sf_count_t offset, int whence, void* user)
    {
        auto& stream = *static_cast<juce::InputStream*> (user);
        juce::int64 base = 0;
        if (whence == SEEK_CUR)
            base = stream.getPosition();
        else if (whence == SEEK_END)
            base = stream.getTotalLength();

        // Written so that the sum is formed only when it fits.
        if ((offset > 0 && base > std::numeric_limits<juce::int64>::max() - offset) || base + offset < 0)
            return -1;
        stream.setPosition (base + offset);
        return stream.getPosition();
    }

    // Each pass asks for at most 2^30 bytes, so a 3 GiB request is read as three passes. A short
    // or zero read ends the loop, and the bytes gathered so far are returned, which libsndfile
    // treats as the end of the data.
    sf_count_t streamRead (void* destination, sf_count_t count, void* user)
    {
        auto& stream = *static_cast<juce::InputStream*> (user);
        sf_count_t done = 0;
        auto* bytes = static_cast<char*> (destination);

        // InputStream reads at most an int's worth at a time.
        while (done < count)
        {
            const auto chunk = static_cast<int> (std::min<sf_count_t> (count - done, 1 << 30));
            const auto got = stream.read (bytes + done, chunk);
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }

    // The reader's stream is read-only; reporting zero bytes written makes any write libsndfile
    // tries come up short.
    sf_count_t streamWrite (const void*, sf_count_t, void*) { return 0; }

    sf_count_t streamTell (void* user) { return static_cast<juce::InputStream*> (user)->getPosition(); }

    /** The encodings the tool reads; libsndfile knows more (ADPCM, A-law,
        MPEG and so on) that no render needs. */
    bool isReadable (int format)
    {
        // Both the container and the encoding must be listed. WAVEX, 8-bit and 32-bit PCM, and
        // double are read even though no output type is written with them.
        switch (format & SF_FORMAT_TYPEMASK)
        {
            case SF_FORMAT_WAV:
            case SF_FORMAT_WAVEX:
            case SF_FORMAT_RF64:
            case SF_FORMAT_W64:
            case SF_FORMAT_AIFF:
            case SF_FORMAT_FLAC:
            case SF_FORMAT_OGG:
            case SF_FORMAT_CAF: break;
            default: return false;
        }

        switch (format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
            case SF_FORMAT_PCM_16:
            case SF_FORMAT_PCM_24:
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_FLOAT:
            case SF_FORMAT_DOUBLE:
            case SF_FORMAT_VORBIS:
            case SF_FORMAT_OPUS: return true;
            default: return false;
        }
    }
} // namespace

//==============================================================================
const std::vector<FileTypeInfo>& fileTypes()
{
    // Built once on first use and never changed, so infoFor and fileTypeForExtension can hand out
    // references and pointers into it. RF64's empty extension list means no name selects it, and
    // only the Opus row limits its rates.
    static const std::vector<FileTypeInfo> types {
        { FileType::wav, "WAV", ".wav", { float32, pcm24, pcm16 }, largestOutputSampleBytes, {} },
        { FileType::rf64, "RF64", "", { float32, pcm24, pcm16 }, largestOutputSampleBytes, {} },
        { FileType::w64, "W64", ".w64", { float32, pcm24, pcm16 }, largestOutputSampleBytes, {} },
        { FileType::aiff, "AIFF", ".aif .aiff", { pcm24, pcm16 }, aiffSampleBytes, {} },
        { FileType::aifc, "AIFC", ".aifc", { float32, pcm24, pcm16 }, aiffSampleBytes, {} },
        { FileType::flac, "FLAC", ".flac", { pcm24, pcm16 }, flacSampleBytes, {} },
        { FileType::vorbis, "Ogg Vorbis", ".ogg", { lossy }, largestOutputSampleBytes, {} },
        { FileType::opus, "Opus", ".opus", { lossy }, largestOutputSampleBytes, { 8000, 12000, 16000, 24000, 48000 } },
        { FileType::caf, "CAF", ".caf", { float32, pcm24, pcm16 }, largestOutputSampleBytes, {} },
    };
    return types;
}

// The table holds a row for each of the nine FileType values, so the search always ends on a
// match.
const FileTypeInfo& infoFor (FileType type)
{
    const auto& types = fileTypes();
    return *std::find_if (types.begin(), types.end(), [type] (const auto& info) { return info.type == type; });
}

const FileTypeInfo* fileTypeForExtension (const juce::String& extension)
{
    // The lower-cased extension is looked up in each row's space-separated list, so ".AIF" finds
    // AIFF; an empty one returns nullptr before any search.
    const auto wanted = extension.toLowerCase();
    if (wanted.isEmpty())
        return nullptr;
    for (const auto& info : fileTypes())
        if (juce::StringArray::fromTokens (info.extensions, " ", "").contains (wanted))
            return &info;
    return nullptr;
}

bool canHold (const FileTypeInfo& type, SampleType sampleType)
{
    // For example, float32 is in AIFC's list but not in AIFF's, and FLAC holds only the two
    // integer types.
    return std::find (type.sampleTypes.begin(), type.sampleTypes.end(), sampleType) != type.sampleTypes.end();
}

juce::String describe (const Encoding& encoding)
{
    switch (encoding.type)
    {
        case pcm16: return "16-bit";
        case pcm24: return "24-bit";
        case float32: return "32-bit float";
        case lossy:
            // Two decimals, then trailing zeros and the point are cut: 0.6 gives "quality 0.6" and
            // 1.0 gives "quality 1".
            return "quality " + juce::String (encoding.quality, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }
    return {};
}

int bytesPerSample (SampleType type)
{
    // Lossy samples count as 4 bytes, the same as float, matching how maxSampleBytes counts them.
    switch (type)
    {
        case pcm16: return 2;
        case pcm24: return 3;
        case float32:
        case lossy: return 4;
    }
    return 4;
}

//==============================================================================
struct SoundFileReader::Handle
{
    std::unique_ptr<juce::InputStream> stream;
    SF_VIRTUAL_IO io { streamLength, streamSeek, streamRead, streamWrite, streamTell };
    SNDFILE* file = nullptr;

    // The destructor body runs before the members are destroyed, so the file is closed while its
    // stream and callback table still exist.
    ~Handle()
    {
        if (file != nullptr)
            sf_close (file);
    }
};

SoundFileReader::SoundFileReader (std::unique_ptr<Handle> h) : handle (std::move (h)) {}

SoundFileReader::~SoundFileReader() = default;

std::variant<std::unique_ptr<SoundFileReader>, juce::String>
    SoundFileReader::open (std::unique_ptr<juce::InputStream> stream)
{
    // The handle is built on the heap first, so the stream and the callback table already have
    // their final addresses when libsndfile receives them.
    auto handle = std::make_unique<Handle>();
    handle->stream = std::move (stream);

    SF_INFO info {};
    handle->file = sf_open_virtual (&handle->io, SFM_READ, &info, handle->stream.get());
    // A failed open leaves no handle, so the reason is read from libsndfile's last error through a
    // null pointer.
    if (handle->file == nullptr)
        return errorText (nullptr);

    // A file libsndfile opened in an encoding the tool does not read is refused here; the handle
    // going out of scope closes it.
    if (! isReadable (info.format))
        return juce::String ("holds samples in an encoding the tool does not read");

    std::unique_ptr<SoundFileReader> reader (new SoundFileReader (std::move (handle)));
    reader->numChannels = info.channels;
    reader->sampleRate = info.samplerate;
    // libsndfile counts frames, so this is the length in samples per channel.
    reader->length = info.frames;
    reader->format = info.format;
    return reader;
}

std::optional<SampleType> SoundFileReader::getSampleType() const noexcept
{
    // Only the encodings the tool writes are named; 8-bit PCM, 32-bit PCM and double are read but
    // give nullopt.
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_16: return pcm16;
        case SF_FORMAT_PCM_24: return pcm24;
        case SF_FORMAT_FLOAT: return float32;
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS: return lossy;
        default: return std::nullopt;
    }
}

bool SoundFileReader::read (juce::AudioBuffer<float>& dest, int numSamples)
{
    jassert (dest.getNumChannels() == numChannels && dest.getNumSamples() >= numSamples);
    // The scratch vector holds numChannels floats per frame and is reused across calls.
    interleaved.resize (static_cast<size_t> (numSamples) * static_cast<size_t> (numChannels));

    const auto got = sf_readf_float (handle->file, interleaved.data(), numSamples);
    // A short read, at the end of the file or on an error, returns false before dest is touched.
    if (got != numSamples)
        return false;

    // Frame i's sample for channel ch sits at i * numChannels + ch; with 2 channels, sample 3 of
    // channel 1 is element 7.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = dest.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] = interleaved[static_cast<size_t> (i * numChannels + ch)];
    }
    return true;
}

// sf_seek returns the new frame position or -1, so only an exact match with the request counts as
// success.
bool SoundFileReader::seek (juce::int64 position) { return sf_seek (handle->file, position, SEEK_SET) == position; }

//==============================================================================
struct SoundFileWriter::Handle
{
    SNDFILE* file = nullptr;

    ~Handle()
    {
        if (file != nullptr)
            sf_close (file);
    }
};

SoundFileWriter::SoundFileWriter (std::unique_ptr<Handle> h, int channels)
    : handle (std::move (h)), numChannels (channels)
{
}

SoundFileWriter::~SoundFileWriter() = default;

std::variant<std::unique_ptr<SoundFileWriter>, juce::String> SoundFileWriter::create (const juce::File& path,
                                                                                      FileType type,
                                                                                      const Encoding& encoding,
                                                                                      double sampleRate,
                                                                                      int numChannels)
{
    // Every check comes before the file is opened, so a refusal leaves no file at the path. The
    // sample type is checked first, then the rate list and sf_format_check on the combined format.
    const auto& info = infoFor (type);
    if (! canHold (info, encoding.type))
        return juce::String (info.name) + " cannot hold " + describe (encoding) + " samples";

    SF_INFO format {};
    format.samplerate = static_cast<int> (sampleRate);
    format.channels = numChannels;
    format.format = majorFormatOf (type) | subFormatOf (type, encoding.type);
    const auto& rates = info.sampleRates;
    // An empty list means any rate; Opus accepts only its five listed rates, so 44100 Hz Opus is
    // refused here.
    const bool rateFits = rates.empty() || std::find (rates.begin(), rates.end(), format.samplerate) != rates.end();
    if (! rateFits || ! sf_format_check (&format))
        return "cannot write " + juce::String (info.name) + " at " + juce::String (format.samplerate) + " Hz, "
               + describe (encoding);

    // Opened from the path's UTF-8 bytes with mode 0644, truncating any existing file; O_CLOEXEC
    // keeps the descriptor out of child processes.
    const int fd = ::open (path.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return OutsideText::printable (std::error_code (errno, std::generic_category()).message());

    auto handle = std::make_unique<Handle>();
    // SF_TRUE hands the descriptor to libsndfile, so closing the SNDFILE closes it too.
    handle->file = sf_open_fd (fd, SFM_WRITE, &format, SF_TRUE);
    if (handle->file == nullptr)
    {
        // The reason is taken first; the descriptor is then closed and the file just created is
        // removed, so a failed open leaves nothing at the path.
        const auto reason = errorText (nullptr);
        ::close (fd);
        ::unlink (path.getFullPathName().toRawUTF8());
        return reason;
    }

    if (encoding.type == lossy)
    {
        auto quality = encoding.quality;
        // The quality is copied into a local because sf_command takes a non-const pointer.
        sf_command (handle->file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    else if (encoding.type != float32)
    {
        // Integer outputs clip samples beyond full scale instead of letting them wrap.
        sf_command (handle->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    else
    {
        // The PEAK chunk carries the time of writing, and the same render
        // must give the same bytes whenever it is made.
        sf_command (handle->file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }

    return std::unique_ptr<SoundFileWriter> (new SoundFileWriter (std::move (handle), numChannels));
}

bool SoundFileWriter::write (const juce::AudioBuffer<float>& source, int numSamples)
{
    jassert (source.getNumChannels() == numChannels && source.getNumSamples() >= numSamples);
    // The planar buffer is copied frame by frame into the reused scratch vector, the reverse of
    // read's layout.
    interleaved.resize (static_cast<size_t> (numSamples) * static_cast<size_t> (numChannels));

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* in = source.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            interleaved[static_cast<size_t> (i * numChannels + ch)] = in[i];
    }

    // Writing fewer frames than asked counts as failure.
    return sf_writef_float (handle->file, interleaved.data(), numSamples) == numSamples;
}

juce::String SoundFileWriter::close()
{
    // A second call reports an error instead of closing again.
    if (handle->file == nullptr)
        return "already closed";

    // The handle lets go of the file first, so its destructor never closes it a second time, even
    // when this close fails.
    auto* file = std::exchange (handle->file, nullptr);
    sf_write_sync (file);
    // sf_write_sync runs before the error is read, so any failure from that final flush is
    // included.
    const auto error = sf_error (file);
    const auto reason = error != SF_ERR_NO_ERROR ? errorText (file) : juce::String();
    // A failed sf_close counts only when no earlier error gave a reason, so the first reason is
    // the one reported.
    if (sf_close (file) != 0 && reason.isEmpty())
        return "closing failed";
    return reason;
}
} // namespace MorvaneRender
