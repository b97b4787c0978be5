#pragma once

// What the render tool's tests share: the tool run in process, audio files
// written and read with JUCE's own formats (another implementation than the
// tool's), and a scratch folder per test.

#include "TestHelpers.h"
#include "TestPaths.h"
#include "Tool.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace RenderToolTesting
{
struct Outcome
{
    int exitCode = -1;
    std::string out, err;
};

inline Outcome runTool (const juce::StringArray& args)
{
    std::ostringstream out, err;
    MorvaneRender::Console console { out, err, false };
    const int code = MorvaneRender::run (args, console);
    return { code, out.str(), err.str() };
}

inline bool writeAudio (const juce::File& file,
                        const juce::AudioBuffer<float>& audio,
                        double sampleRate,
                        int bitsPerSample = 32)
{
    file.deleteFile();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return false;

    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    if (! fileStream->openedOk())
        return false;

    // JUCE's writers, not the tool's: inputs made by another implementation.
    // JUCE 8 describes the file with an options object (its positional form
    // is deprecated); JUCE 7 has only the positional form.
    std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
#if JUCE_MAJOR_VERSION >= 8
    using Options = juce::AudioFormatWriterOptions;
    const auto options = Options {}
                             .withSampleRate (sampleRate)
                             .withNumChannels (audio.getNumChannels())
                             .withBitsPerSample (bitsPerSample)
                             .withSampleFormat (bitsPerSample == 32 ? Options::SampleFormat::floatingPoint
                                                                    : Options::SampleFormat::integral);
    const auto writer = format->createWriterFor (stream, options);
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
#endif
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool isFloat = false;
};

inline std::optional<Audio> readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return std::nullopt;

    Audio audio;
    audio.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    if (! reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true))
        return std::nullopt;
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    return audio;
}

/** A scratch folder per test, with the home folder pointed into it so no
    test sees or touches the real user presets. */
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh name per test: the tests may run in several processes at once.
        dir = TestPaths::outputFolder().getChildFile ("render-tool").getChildFile (juce::Uuid().toString());
        ASSERT_TRUE (TestHelpers::createFolder (dir));
        scratchHome.emplace ("render-tool-home");
        ASSERT_TRUE (scratchHome->isInEffect());
        home = scratchHome->getFolder();
    }

    void TearDown() override
    {
        scratchHome.reset();
        dir.deleteRecursively();
    }

    juce::String path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName(); }

    /** Every file in the folder, hidden ones included, with its size and
        modification time: what "nothing written" is checked against. */
    std::map<juce::String, std::pair<juce::int64, juce::int64>> listing() const
    {
        std::map<juce::String, std::pair<juce::int64, juce::int64>> files;
        for (const auto& f :
             dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            files[f.getRelativePathFrom (dir)] = { f.getSize(), f.getLastModificationTime().toMilliseconds() };
        return files;
    }

    std::optional<TestHelpers::ScopedHome> scratchHome;
    juce::File dir, home;
};
} // namespace RenderToolTesting
