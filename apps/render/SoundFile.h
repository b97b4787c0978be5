#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

/** The render tool's audio files, read and written through libsndfile.

    Files are never opened by libsndfile from a path: the reader works over
    a juce::InputStream the caller opened (a file, or bytes in memory for
    the fuzzer), the writer over a descriptor opened here from the path's
    UTF-8 bytes, so every name still passes through the tool's checks. */
namespace MorvaneRender
{
/** The most bytes of samples an output of any type may hold, and so the
    most an input may declare: over 49 hours of stereo float at 768 kHz,
    and far inside an int64 for every count of samples, bytes and
    progress. */
inline constexpr juce::int64 largestOutputSampleBytes = juce::int64 { 1 } << 40;

/** How the samples of an output are stored. */
enum class SampleType
{
    pcm16,
    pcm24,
    float32,
    /** Vorbis or Opus, at a quality from 0 to 1. */
    lossy
};

struct Encoding
{
    SampleType type = SampleType::float32;
    /** For lossy types only: 0 is the smallest file, 1 the best sound. */
    double quality = 0.6;
};

/** The kinds of file the tool writes. RF64 is WAV with 64-bit sizes, which
    a .wav output turns into only when it would pass 4 GiB. */
enum class FileType
{
    wav,
    rf64,
    w64,
    aiff,
    aifc,
    flac,
    vorbis,
    opus,
    caf
};

struct FileTypeInfo
{
    FileType type;
    /** As messages and the usage text name it. */
    const char* name;
    /** Its extensions, lower case, with the dot, separated by spaces. */
    const char* extensions;
    /** The sample types it can hold; the first is the default. */
    std::vector<SampleType> sampleTypes;
    /** The most bytes of samples the tool puts in one (with lossy types
        counted as 32-bit samples): what its header's sizes can hold, or
        1 TiB, which is beyond any real render and keeps every count of
        samples, bytes and progress far inside an int64. */
    juce::int64 maxSampleBytes;
    /** The only rates it can be written at; empty for any. */
    std::vector<int> sampleRates;
};

/** Every type the tool writes, in the order the usage text lists them. */
const std::vector<FileTypeInfo>& fileTypes();

const FileTypeInfo& infoFor (FileType type);

/** The type that a file name's extension (".wav", any case) chooses, or
    nullptr. RF64 is never chosen by name. */
const FileTypeInfo* fileTypeForExtension (const juce::String& extension);

bool canHold (const FileTypeInfo& type, SampleType sampleType);

/** "16-bit", "24-bit", "32-bit float" or "quality 0.6". */
juce::String describe (const Encoding& encoding);

/** Bytes a sample of this type takes, lossy ones counted as 4. */
int bytesPerSample (SampleType type);

/** A sound file open for reading, from its start to its end. */
class SoundFileReader
{
public:
    ~SoundFileReader();

    /** A reader over `stream`, or libsndfile's reason for refusing it. */
    static std::variant<std::unique_ptr<SoundFileReader>, juce::String> open (std::unique_ptr<juce::InputStream>);

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getLength() const noexcept { return length; }
    /** How the file stores its samples, when it is one of the ways the
        tool writes. */
    std::optional<SampleType> getSampleType() const noexcept;

    /** The next `numSamples` frames into the start of `dest`, which has
        this file's channels. False when the file ends or fails first. */
    bool read (juce::AudioBuffer<float>& dest, int numSamples);

    /** Moves the next read to `position`, from 0 to the length. */
    bool seek (juce::int64 position);

private:
    struct Handle;
    explicit SoundFileReader (std::unique_ptr<Handle>);

    std::unique_ptr<Handle> handle;
    std::vector<float> interleaved;
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    int format = 0;
};

/** A new sound file, written from its start. */
class SoundFileWriter
{
public:
    ~SoundFileWriter();

    /** Creates or truncates `file` and writes its header, or says why not
        and leaves no file there. Integer samples clip at full scale. */
    static std::variant<std::unique_ptr<SoundFileWriter>, juce::String>
        create (const juce::File& file, FileType type, const Encoding& encoding, double sampleRate, int numChannels);

    /** The first `numSamples` frames of `source`. False when the write
        failed. */
    bool write (const juce::AudioBuffer<float>& source, int numSamples);

    /** Finishes the header and closes the file; the reason when that
        failed, empty otherwise. */
    juce::String close();

private:
    struct Handle;
    explicit SoundFileWriter (std::unique_ptr<Handle>, int numChannels);

    std::unique_ptr<Handle> handle;
    std::vector<float> interleaved;
    int numChannels = 0;
};
} // namespace MorvaneRender
