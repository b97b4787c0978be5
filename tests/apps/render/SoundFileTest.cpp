/*
 * Checks the tool's sound file layer on its own: files written with SoundFileWriter must read back
 * through SoundFileReader with the same shape and, for lossless types, the same samples. Other
 * tests check that writers refuse encodings their type cannot hold without leaving a file, and
 * that extensions map to types regardless of letter case. The last test runs each fuzz seed
 * through openInput and reads whatever opens to its end. Each fixture test works in its own
 * freshly named folder, removed afterwards.
 */
#include "SoundFile.h"
#include "InputFile.h"
#include "TestHelpers.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using MorvaneRender::Encoding;
using MorvaneRender::FileType;
using MorvaneRender::SampleType;

/** Noise on the grid of `type`'s samples, so that a lossless file holds it
    exactly. */
juce::AudioBuffer<float> representable (int numChannels, int numSamples, SampleType type)
{
    auto audio = TestHelpers::noise (numChannels, numSamples, 0.7f, 3 + numChannels);
    // Integer types get 2^(bits-1) steps per unit; float32 and lossy get 0 and keep the raw noise.
    // For 16-bit, 0.3 becomes round(9830.4) / 32768 = 9830 / 32768, a value a 16-bit sample stores
    // exactly, so the lossless comparison below can demand identity.
    const double steps = type == SampleType::pcm16 ? 32768.0 : type == SampleType::pcm24 ? 8388608.0 : 0.0;
    if (steps > 0.0)
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (
                    ch,
                    i,
                    static_cast<float> (std::round (static_cast<double> (audio.getSample (ch, i)) * steps) / steps));
    return audio;
}

/** A sine, which a lossy codec keeps close to its level. */
juce::AudioBuffer<float> tone (int numChannels, int numSamples, double sampleRate)
{
    // A 440 Hz sine at amplitude 0.5, the same on every channel, so its RMS is about 0.354
    // whatever the rate.
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (
                ch,
                i,
                0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate)));
    return audio;
}

// open yields either a reader or an error message; on a message this records a non-fatal failure
// and returns nullptr, leaving the caller's ASSERT_NE to stop the case.
std::unique_ptr<MorvaneRender::SoundFileReader> openForReading (const juce::File& file)
{
    auto opened = MorvaneRender::SoundFileReader::open (file.createInputStream());
    if (auto* reader = std::get_if<std::unique_ptr<MorvaneRender::SoundFileReader>> (&opened))
        return std::move (*reader);
    ADD_FAILURE() << std::get<juce::String> (opened);
    return nullptr;
}

// A folder per test named by a fresh UUID, deleted in TearDown.
class SoundFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = TestPaths::outputFolder().getChildFile ("sound-file").getChildFile (juce::Uuid().toString());
        ASSERT_TRUE (TestHelpers::createFolder (dir));
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File dir;
};

TEST_F (SoundFile, EveryTypeReadsBackWhatWasWritten)
{
    struct Case
    {
        FileType type;
        SampleType sampleType;
        int numChannels;
        double sampleRate;
    };
    // Each case pairs a type with a sample type it is expected to hold, varying channel counts and
    // rates; the Opus rates are ones the refusal test does not reject.
    const Case cases[] = {
        { FileType::wav, SampleType::float32, 2, 48000.0 },  { FileType::wav, SampleType::pcm24, 1, 44100.0 },
        { FileType::wav, SampleType::pcm16, 2, 22050.0 },    { FileType::rf64, SampleType::float32, 2, 96000.0 },
        { FileType::w64, SampleType::float32, 1, 48000.0 },  { FileType::w64, SampleType::pcm24, 2, 44100.0 },
        { FileType::aiff, SampleType::pcm24, 2, 48000.0 },   { FileType::aiff, SampleType::pcm16, 1, 8000.0 },
        { FileType::aifc, SampleType::float32, 2, 44100.0 }, { FileType::flac, SampleType::pcm24, 2, 96000.0 },
        { FileType::flac, SampleType::pcm16, 1, 44100.0 },   { FileType::caf, SampleType::float32, 2, 48000.0 },
        { FileType::caf, SampleType::pcm16, 1, 32000.0 },    { FileType::vorbis, SampleType::lossy, 2, 44100.0 },
        { FileType::vorbis, SampleType::lossy, 1, 22050.0 }, { FileType::opus, SampleType::lossy, 2, 48000.0 },
        { FileType::opus, SampleType::lossy, 1, 16000.0 },
    };

    // Split at 1000, the second write carries the remaining 11345 samples.
    constexpr int length = 12345;
    for (const auto& c : cases)
    {
        const auto& info = MorvaneRender::infoFor (c.type);
        SCOPED_TRACE (juce::String (info.name) + ", " + MorvaneRender::describe ({ c.sampleType }) + ", "
                      + juce::String (c.numChannels) + " channels at " + juce::String (c.sampleRate));
        const bool lossy = c.sampleType == SampleType::lossy;
        const auto audio =
            lossy ? tone (c.numChannels, length, c.sampleRate) : representable (c.numChannels, length, c.sampleType);
        const auto file = dir.getChildFile ("file");

        {
            // The writer lives only in this block, so it is closed and destroyed before the file
            // is opened for reading.
            auto created =
                MorvaneRender::SoundFileWriter::create (file, c.type, { c.sampleType }, c.sampleRate, c.numChannels);
            ASSERT_TRUE (std::holds_alternative<std::unique_ptr<MorvaneRender::SoundFileWriter>> (created))
                << std::get<juce::String> (created);
            auto& writer = *std::get<std::unique_ptr<MorvaneRender::SoundFileWriter>> (created);
            // In two writes, as the render loop does it in blocks.
            juce::AudioBuffer<float> second (c.numChannels, length - 1000);
            for (int ch = 0; ch < c.numChannels; ++ch)
                second.copyFrom (ch, 0, audio, ch, 1000, length - 1000);
            ASSERT_TRUE (writer.write (audio, 1000));
            ASSERT_TRUE (writer.write (second, length - 1000));
            EXPECT_EQ (writer.close(), "");
        }

        const auto reader = openForReading (file);
        ASSERT_NE (reader, nullptr);
        // The length must come back exact for lossy codecs too, so their delay is expected not to
        // change it.
        EXPECT_EQ (reader->getLength(), length);
        EXPECT_EQ (reader->getNumChannels(), c.numChannels);
        EXPECT_EQ (reader->getSampleRate(), c.sampleRate);
        EXPECT_EQ (reader->getSampleType(), c.sampleType);

        juce::AudioBuffer<float> back (c.numChannels, length);
        ASSERT_TRUE (reader->read (back, length));
        // After reading all 12345 samples, one more must fail rather than return silence.
        juce::AudioBuffer<float> past (c.numChannels, 1);
        EXPECT_FALSE (reader->read (past, 1)) << "reads stop at the end";

        if (! lossy)
        {
            EXPECT_TRUE (TestHelpers::identical (back, audio));
        }
        else
        {
            // The codec's delay and filtering change the samples, not the level.
            for (int ch = 0; ch < c.numChannels; ++ch)
                EXPECT_NEAR (back.getRMSLevel (ch, 0, length), audio.getRMSLevel (ch, 0, length), 0.05f);
        }

        // Reading from the middle gives what reading through gives, where
        // the decoder does not need what came before (Opus does).
        ASSERT_TRUE (reader->seek (length - 100));
        // The seek lands at 12245, so these 100 samples are compared with the last 100 of the
        // through-read; Opus is only required to read them, not to match.
        juce::AudioBuffer<float> end (c.numChannels, 100);
        ASSERT_TRUE (reader->read (end, 100));
        if (c.type != FileType::opus)
        {
            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < 100; ++i)
                    ASSERT_EQ (end.getSample (ch, i), back.getSample (ch, length - 100 + i));
        }
    }
}

TEST_F (SoundFile, TypesRefuseWhatTheyCannotHold)
{
    struct Case
    {
        FileType type;
        Encoding encoding;
        double sampleRate;
        const char* says;
    };
    const Case cases[] = {
        { FileType::aiff, { SampleType::float32 }, 44100.0, "AIFF cannot hold 32-bit float" },
        { FileType::flac, { SampleType::float32 }, 44100.0, "FLAC cannot hold 32-bit float" },
        { FileType::wav, { SampleType::lossy }, 44100.0, "WAV cannot hold quality 0.6" },
        { FileType::vorbis, { SampleType::pcm16 }, 44100.0, "Ogg Vorbis cannot hold 16-bit" },
        { FileType::opus, { SampleType::lossy }, 44100.0, "cannot write Opus at 44100 Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);
        const auto file = dir.getChildFile ("refused");
        // Every refusal uses two channels; the message must begin with the expected text, which is
        // printed whole on a mismatch.
        const auto created = MorvaneRender::SoundFileWriter::create (file, c.type, c.encoding, c.sampleRate, 2);
        ASSERT_TRUE (std::holds_alternative<juce::String> (created));
        EXPECT_TRUE (std::get<juce::String> (created).startsWith (c.says)) << std::get<juce::String> (created);
        // A refusal must come before anything is created at the path.
        EXPECT_FALSE (file.exists());
    }
}

TEST_F (SoundFile, ExtensionsChooseTheirTypeInAnyCase)
{
    const std::pair<const char*, FileType> cases[] = {
        { ".wav", FileType::wav },   { ".WAV", FileType::wav },    { ".w64", FileType::w64 },
        { ".aif", FileType::aiff },  { ".AIFF", FileType::aiff },  { ".aifc", FileType::aifc },
        { ".flac", FileType::flac }, { ".ogg", FileType::vorbis }, { ".opus", FileType::opus },
        { ".caf", FileType::caf },
    };
    for (const auto& [extension, type] : cases)
    {
        // Lookup takes the extension with its dot; upper-case forms must match the same type as
        // lower-case ones.
        const auto* info = MorvaneRender::fileTypeForExtension (extension);
        ASSERT_NE (info, nullptr) << extension;
        EXPECT_EQ (info->type, type) << extension;
    }

    // rf64 is a writable type but is not chosen by its extension; an empty string, a bare dot and
    // a string holding two extensions are all unknown.
    for (const auto* unknown : { "", ".", ".mp3", ".rf64", ".wav64", ".aiff .wav" })
        EXPECT_EQ (MorvaneRender::fileTypeForExtension (unknown), nullptr) << unknown;
}
} // namespace

namespace
{
/** The fuzzer's seeds, through the same steps it takes: each one is opened
    or refused, and what opens reads to its end. */
TEST (RenderInputSeeds, OpenAndReadOrAreRefused)
{
    // Only files directly inside the render-input folder, without following symlinks.
    const auto seeds = TestPaths::fuzzCorpusFolder()
                           .getChildFile ("render-input")
                           .findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    // At least 10 seeds, so a missing or empty corpus fails instead of passing with nothing
    // checked.
    ASSERT_GE (seeds.size(), 10);

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName());
        auto opened = MorvaneRender::openInput (seed.createInputStream(), seed.getFileName());
        auto* input = std::get_if<MorvaneRender::Input> (&opened);
        // The seeds named for a fault are the ones the tool must refuse.
        const bool isFault = seed.getFileName().contains ("wider") || seed.getFileName().contains ("beyond");
        ASSERT_EQ (input == nullptr, isFault);
        if (input == nullptr)
            continue;

        // What opens must be mono or stereo and read its whole length in one call; the length is
        // narrowed to int for the buffer.
        ASSERT_TRUE (input->numChannels == 1 || input->numChannels == 2);
        juce::AudioBuffer<float> all (input->numChannels, static_cast<int> (input->length));
        EXPECT_TRUE (input->reader->read (all, all.getNumSamples()));
    }
}
} // namespace
