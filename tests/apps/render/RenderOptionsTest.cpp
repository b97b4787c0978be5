// The tool's renders against the processor run as a host runs it, and the
// options that shape them: presets, --set, tail, formats, --force, listings
// and --quiet.

#include "RenderToolFixture.h"

#include "SoundFile.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace RenderToolTesting;

using Settings = std::vector<std::pair<const char*, float>>;

// Linear search of the factory bank by exact name. Returns -1 when no preset matches, which
// processLikeAHost reports through EXPECT_GE.
int factoryIndex (MorvaneEchoAudioProcessor& p, const juce::String& name)
{
    const auto& bank = p.getPresetManager().getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            return static_cast<int> (i);
    return -1;
}

/** What a host would do with the same input: a processor with the matching
    bus layout, the preset and settings applied, the tempo on a play head,
    the input followed by silence, in blocks of `blockSize`. */
juce::AudioBuffer<float> processLikeAHost (const juce::AudioBuffer<float>& input,
                                           double sampleRate,
                                           int blockSize,
                                           const juce::String& factoryPreset,
                                           const Settings& settings,
                                           std::optional<double> bpm,
                                           int tailSamples,
                                           const juce::File& userPreset = {})
{
    // Declared before the processor, so it is destroyed after it and the processor's play-head
    // pointer stays valid for the processor's whole life.
    TestHelpers::FixedTempoPlayHead playHead (bpm);
    MorvaneEchoAudioProcessor p;

    // The bus layout follows the input: one channel gives mono in and out, any other count gives
    // stereo.
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // setBusesLayout returns false if the processor rejects the layout, which fails the test
    // instead of rendering with the wrong layout.
    EXPECT_TRUE (p.setBusesLayout (layout));

    // Order matters: factory preset, then user preset file, then single settings, so settings
    // override presets, as --set does after --preset in the tool.
    if (factoryPreset.isNotEmpty())
    {
        const int index = factoryIndex (p, factoryPreset);
        EXPECT_GE (index, 0) << factoryPreset;
        p.getPresetManager().applyFactoryPreset (index);
    }
    // A default-constructed File means no user preset was given.
    if (userPreset != juce::File())
        p.getPresetManager().loadUserPreset (userPreset);
    for (const auto& [id, value] : settings)
        TestHelpers::setPlain (p.apvts, id, value);
    // The play head is attached only when a tempo is given; otherwise the processor runs with no
    // play head.
    if (bpm.has_value())
        p.setPlayHead (&playHead);

    // Prepared only after the parameters and play head are set, so preparation already sees them.
    p.prepareToPlay (sampleRate, blockSize);

    // The buffer is the input's length plus the tail. It is cleared first so that, after the input
    // is copied in, the tail holds silence for the processor to ring into.
    juce::AudioBuffer<float> audio (input.getNumChannels(), input.getNumSamples() + tailSamples);
    audio.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        audio.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    // Runs processBlock over the buffer in blocks of blockSize with one empty MIDI buffer, and
    // returns the processed audio as the reference the tool must match.
    return TestHelpers::processInBlocks (audio, blockSize, [&] (auto& block) { p.processBlock (block, midi); });
}

//==============================================================================
TEST_F (RenderTool, OutputMatchesTheProcessorRunDirectly)
{
    struct Case
    {
        const char* what;
        int numChannels;
        double sampleRate;
        int blockSize;
        const char* preset;
        Settings settings;
        std::optional<double> bpm;
        double tailSeconds;
    };

    // None of these runs chaos, whose walk is seeded randomly at every
    // preparation; "Psycho Chaos FX" has it switched off by a setting.
    const Case cases[] = {
        { "factory preset, stereo", 2, 48000.0, 512, "Tape Echo", {}, std::nullopt, 0.25 },
        { "synced preset with a tempo", 2, 44100.0, 100, "Snare Throwback", {}, 150.0, 0.3 },
        { "mono, settings after the preset",
          1,
          44100.0,
          64,
          "Classic Slapback",
          { { ParamIDs::delayTime, 37.5f }, { ParamIDs::reverbMix, 0.3f }, { ParamIDs::outputTrim, -3.0f } },
          std::nullopt,
          0.2 },
        { "chaos preset with chaos off, big blocks",
          2,
          96000.0,
          2048,
          "Psycho Chaos FX",
          { { ParamIDs::chaosAmount, 0.0f } },
          90.0,
          0.1 },
        { "defaults, no tail", 2, 32000.0, 512, "", {}, std::nullopt, 0.0 },
    };

    // Gives each case its own input and output files and its own noise seed, 17 + n.
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = TestHelpers::noise (c.numChannels, 6000, 0.5f, 17 + n);
        const auto in = path ("in" + juce::String (n) + ".wav");
        const auto out = path ("out" + juce::String (n) + ".wav");
        ++n;
        ASSERT_TRUE (writeAudio (in, input, c.sampleRate));

        // --block and --tail are always passed, so the tool's block size and tail are the ones
        // processLikeAHost uses below.
        juce::StringArray args {
            in, out, "--block", juce::String (c.blockSize), "--tail", juce::String (c.tailSeconds)
        };
        if (juce::String (c.preset).isNotEmpty())
            args.addArray (juce::StringArray { "--preset", c.preset });
        for (const auto& [id, value] : c.settings)
            args.addArray (juce::StringArray { "--set", juce::String (id) + "=" + juce::String (value) });
        if (c.bpm.has_value())
            args.addArray (juce::StringArray { "--bpm", juce::String (*c.bpm) });

        const auto result = runTool (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // This run must leave stderr empty, so no progress output appears here.
        EXPECT_EQ (result.err, "") << "no progress bar unless stderr is a terminal";
        // The stdout report mentions "real time".
        EXPECT_NE (result.out.find ("real time"), std::string::npos) << result.out;

        const auto rendered = readAudio (out);
        ASSERT_TRUE (rendered.has_value());
        EXPECT_EQ (rendered->sampleRate, c.sampleRate);
        // The default output for a .wav file is float, which lets the samples be compared exactly
        // rather than within a tolerance.
        EXPECT_TRUE (rendered->isFloat);

        // The tail in samples: 0.25 s at 48000 Hz gives 12000, and 0.3 s at 44100 Hz gives 13230.
        const auto tailSamples = static_cast<int> (std::llround (c.tailSeconds * c.sampleRate));
        const auto expected =
            processLikeAHost (input, c.sampleRate, c.blockSize, c.preset, c.settings, c.bpm, tailSamples);
        ASSERT_EQ (rendered->samples.getNumChannels(), c.numChannels);
        ASSERT_EQ (rendered->samples.getNumSamples(), expected.getNumSamples());
        // identical demands equal samples, so the tool must match the host-style run bit for bit.
        EXPECT_TRUE (TestHelpers::identical (rendered->samples, expected));
        // A tail that is all silence would hide a tool that skips it.
        if (tailSamples > 0)
        {
            // Measured from the end of the input for tailSamples samples, which is exactly the
            // tail region.
            EXPECT_GT (expected.getMagnitude (input.getNumSamples(), tailSamples), 1.0e-4f);
        }
    }
}

TEST_F (RenderTool, TailDefaultsToThePluginsTail)
{
    const auto input = TestHelpers::noise (1, 1000);
    ASSERT_TRUE (writeAudio (path ("in.wav"), input, 8000.0));

    // No --tail and no preset, so the tool uses its default tail.
    const auto result = runTool ({ path ("in.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto rendered = readAudio (path ("out.wav"));
    ASSERT_TRUE (rendered.has_value());
    // 1000 input samples plus 8 seconds at 8000 Hz gives 65000, which pins the default tail at 8
    // seconds for the default settings.
    EXPECT_EQ (rendered->samples.getNumSamples(), 1000 + 8 * 8000);
    EXPECT_EQ (rendered->samples.getNumChannels(), 1);
}

TEST_F (RenderTool, TwentyFourBitOutputHoldsTheSameSignalQuantised)
{
    const auto input = TestHelpers::noise (2, 4000, 0.4f);
    ASSERT_TRUE (writeAudio (path ("in.wav"), input, 44100.0));
    // A tail of 441 samples is 0.01 s at 44100 Hz, matching the --tail 0.01 passed below.
    const auto expected = processLikeAHost (input, 44100.0, 512, "Warm Plate", {}, std::nullopt, 441);

    struct Case
    {
        const char* output;
        juce::StringArray extra;
    };
    // Two ways to get 24-bit output: --format 24 into WAV, and AIFF with no --format at all.
    for (const auto& c : { Case { "out24.wav", { "--format", "24" } }, Case { "out.aiff", {} } })
    {
        SCOPED_TRACE (c.output);
        juce::StringArray args { path ("in.wav"), path (c.output), "--preset", "Warm Plate", "--tail", "0.01" };
        args.addArray (c.extra);
        const auto result = runTool (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto rendered = readAudio (path (c.output));
        ASSERT_TRUE (rendered.has_value());
        EXPECT_EQ (rendered->bitsPerSample, 24u);
        EXPECT_FALSE (rendered->isFloat);
        ASSERT_EQ (rendered->samples.getNumSamples(), expected.getNumSamples());

        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (rendered->samples.getSample (ch, i) - expected.getSample (ch, i)));
        // 1/8388608 is 2^-23, one step of 24-bit samples on a ±1 scale, so each sample may differ
        // from the float reference by at most one quantisation step.
        EXPECT_LE (worst, 1.0f / 8388608.0f);
    }
}

TEST_F (RenderTool, UserPresetsByNameAndByPath)
{
    const Settings mine { { ParamIDs::syncEnabled, 0.0f }, { ParamIDs::delayTime, 71.0f },
                          { ParamIDs::feedback, 0.6f },    { ParamIDs::mix, 0.8f },
                          { ParamIDs::reverbMix, 0.25f },  { ParamIDs::reverbOnDry, 1.0f } };
    {
        // The authoring processor lives in its own scope, so it is destroyed before the render.
        // saveUserPreset writes the preset under the fixture's home folder.
        MorvaneEchoAudioProcessor author;
        for (const auto& [id, value] : mine)
            TestHelpers::setPlain (author.apvts, id, value);
        ASSERT_TRUE (author.getPresetManager().saveUserPreset ("Init"));
    }
    // The file the save above produces; the test then uses it both by name and by path.
    const auto presetFile = home.getChildFile ("Library/Quillfen/MorvaneEcho/Presets/User/Init.xml");
    ASSERT_TRUE (presetFile.existsAsFile());

    const auto input = TestHelpers::noise (2, 5000);
    ASSERT_TRUE (writeAudio (path ("in.wav"), input, 48000.0));
    // The reference loads the user preset file directly, with no factory preset; 4800 samples is
    // 0.1 s at 48000 Hz, matching --tail 0.1.
    const auto expected = processLikeAHost (input, 48000.0, 256, "", {}, std::nullopt, 4800, presetFile);
    // The factory "Init" sounds different, so a mix-up would show.
    ASSERT_FALSE (
        TestHelpers::identical (expected, processLikeAHost (input, 48000.0, 256, "Init", {}, std::nullopt, 4800)));

    // A user preset named like a factory preset wins, as in the editor.
    for (const auto& preset : { juce::String ("Init"), presetFile.getFullPathName() })
    {
        SCOPED_TRACE (preset);
        const auto out = path ("out.wav");
        // --force is needed because the second pass overwrites the out.wav written by the first.
        const auto result =
            runTool ({ path ("in.wav"), out, "--preset", preset, "--block", "256", "--tail", "0.1", "--force" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto rendered = readAudio (out);
        ASSERT_TRUE (rendered.has_value());
        EXPECT_TRUE (TestHelpers::identical (rendered->samples, expected));
    }
}

TEST_F (RenderTool, SetValuesOutsideTheRangeRenderClampedWithAWarning)
{
    const auto input = TestHelpers::noise (2, 2000, 0.5f, 5);
    ASSERT_TRUE (writeAudio (path ("in.wav"), input, 44100.0));

    struct Case
    {
        const char* set;
        const char* id;
        float used;
        const char* warning; // empty: the value is in range
    };
    // `used` is the clamped value the warning names: the range bound nearest the request. Values
    // inside the range, including the top bound delayTime=2000, draw no warning.
    const Case cases[] = {
        { "mix=5", ParamIDs::mix, 1.0f, "--set mix=5 is outside its range (0 to 1); using mix=1" },
        { "feedback=1",
          ParamIDs::feedback,
          0.95f,
          "--set feedback=1 is outside its range (0 to 0.95); using feedback=0.95" },
        { "delayTime=0.5",
          ParamIDs::delayTime,
          1.0f,
          "--set delayTime=0.5 is outside its range (1 to 2000); using delayTime=1" },
        { "outputTrim=-40",
          ParamIDs::outputTrim,
          -12.0f,
          "--set outputTrim=-40 is outside its range (-12 to 12); using outputTrim=-12" },
        { "reverbOn=2", ParamIDs::reverbOn, 1.0f, "--set reverbOn=2 is outside its range (0 to 1); using reverbOn=1" },
        { "noteDivision=-3",
          ParamIDs::noteDivision,
          0.0f,
          "--set noteDivision=-3 is outside its range (0 to 15); using noteDivision=0" },
        { "mix=0.5", ParamIDs::mix, 0.5f, "" },
        { "delayTime=2000", ParamIDs::delayTime, 2000.0f, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set);
        const auto result =
            runTool ({ path ("in.wav"), path ("out.wav"), "--set", c.set, "--tail", "0.05", "--force" });
        // A value outside its range is only a warning, so the run still succeeds.
        EXPECT_EQ (result.exitCode, MorvaneRender::exitSuccess);
        const std::string warning (c.warning);
        // stderr must be exactly empty, or exactly one warning line with the prefix and a newline.
        EXPECT_EQ (result.err, warning.empty() ? warning : "morvane-render: warning: " + warning + "\n");

        // Rendered at the value the warning names.
        const auto rendered = readAudio (path ("out.wav"));
        ASSERT_TRUE (rendered.has_value());
        // The reference is built with the clamped value; 2205 samples is 0.05 s at 44100 Hz.
        const auto expected = processLikeAHost (input, 44100.0, 512, "", { { c.id, c.used } }, std::nullopt, 2205);
        EXPECT_TRUE (TestHelpers::identical (rendered->samples, expected));
    }
}

TEST_F (RenderTool, ForceReplacesAnExistingOutputAndLeavesNothingElse)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (2, 2000), 44100.0));
    // A placeholder that is not audio, so only --force lets the run replace it.
    ASSERT_TRUE (dir.getChildFile ("out.wav").replaceWithText ("an older render"));

    const auto result = runTool ({ path ("in.wav"), path ("out.wav"), "--force", "--tail", "0" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto rendered = readAudio (path ("out.wav"));
    ASSERT_TRUE (rendered.has_value());
    // With --tail 0 the output has exactly the 2000 input samples.
    EXPECT_EQ (rendered->samples.getNumSamples(), 2000);

    // Exactly two entries in the folder, so no backup or temporary file remains beside the input
    // and output.
    const auto files = listing();
    ASSERT_EQ (files.size(), 2u);
    EXPECT_EQ (files.count ("in.wav"), 1u);
    EXPECT_EQ (files.count ("out.wav"), 1u);
}

TEST_F (RenderTool, ListingsAndHelp)
{
    {
        const auto result = runTool ({ "--list-presets" });
        EXPECT_EQ (result.exitCode, 0);
        MorvaneEchoAudioProcessor p;
        for (const auto& preset : p.getPresetManager().getFactoryPresets())
            EXPECT_NE (result.out.find ("  " + preset.name.toStdString() + "\n"), std::string::npos) << preset.name;
    }
    {
        const auto result = runTool ({ "--list-params" });
        EXPECT_EQ (result.exitCode, 0);
        for (const auto* id : ParamIDs::hostOrder)
            EXPECT_NE (result.out.find (std::string (id) + " "), std::string::npos) << id;
        // A choice parameter lists its options with their indices.
        EXPECT_NE (result.out.find ("0 Charm, 1 Obsession"), std::string::npos);
    }
    {
        const auto result = runTool ({ "--help" });
        EXPECT_EQ (result.exitCode, 0);
        // The help text must name every supported extension.
        for (const auto* extension : { ".wav", ".w64", ".aiff", ".aifc", ".flac", ".ogg", ".opus", ".caf" })
            EXPECT_NE (result.out.find (extension), std::string::npos) << extension;
    }
}

// Opens a file with the tool's own reader so the stored sample type can be checked. Any error
// alternative of the returned variant becomes nullptr, which the caller's ASSERT_NE turns into a
// failure.
std::unique_ptr<MorvaneRender::SoundFileReader> openWithTheToolsReader (const juce::File& file)
{
    auto opened = MorvaneRender::SoundFileReader::open (file.createInputStream());
    if (auto* reader = std::get_if<std::unique_ptr<MorvaneRender::SoundFileReader>> (&opened))
        return std::move (*reader);
    return nullptr;
}

TEST_F (RenderTool, EveryOutputTypeByItsExtension)
{
    const auto input = TestHelpers::noise (2, 3000, 0.5f, 9);
    ASSERT_TRUE (writeAudio (path ("in.wav"), input, 48000.0));
    // 480 samples is 0.01 s at 48000 Hz, matching --tail 0.01.
    const auto expected = processLikeAHost (input, 48000.0, 512, "", {}, std::nullopt, 480);

    struct Case
    {
        const char* output;
        juce::StringArray extra;
        MorvaneRender::SampleType stored;
        const char* described;
    };
    using MorvaneRender::SampleType;
    // Defaults by extension: .wav, .w64 and .aifc store 32-bit float; .aif and .flac store 24-bit;
    // .ogg uses quality 0.6. The other rows set the format explicitly, and "--format=24" checks
    // the inline form of the option.
    const Case cases[] = {
        { "out.wav", {}, SampleType::float32, "32-bit float" },
        { "out.wav16.wav", { "--format", "16" }, SampleType::pcm16, "16-bit" },
        { "out.w64", {}, SampleType::float32, "32-bit float" },
        { "out.aif", {}, SampleType::pcm24, "24-bit" },
        { "out.aifc", {}, SampleType::float32, "32-bit float" },
        { "out.flac", {}, SampleType::pcm24, "24-bit" },
        { "out.ogg", {}, SampleType::lossy, "quality 0.6" },
        { "out.opus", { "--format", "q0.3" }, SampleType::lossy, "quality 0.3" },
        { "out.caf", { "--format=24" }, SampleType::pcm24, "24-bit" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        juce::StringArray args { path ("in.wav"), path (c.output), "--tail", "0.01" };
        args.addArray (c.extra);
        const auto result = runTool (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // stdout describes the sample type between ", " and ", in ".
        EXPECT_NE (result.out.find (std::string (", ") + c.described + ", in "), std::string::npos) << result.out;

        const auto reader = openWithTheToolsReader (dir.getChildFile (c.output));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getLength(), expected.getNumSamples());
        EXPECT_EQ (reader->getNumChannels(), 2);
        EXPECT_EQ (reader->getSampleRate(), 48000.0);
        EXPECT_EQ (reader->getSampleType(), c.stored);

        // Only float outputs are compared sample for sample; quantised and lossy outputs are
        // checked only for length, channel count, rate and stored type.
        if (c.stored == SampleType::float32)
        {
            juce::AudioBuffer<float> rendered (2, expected.getNumSamples());
            ASSERT_TRUE (reader->read (rendered, expected.getNumSamples()));
            EXPECT_TRUE (TestHelpers::identical (rendered, expected));
        }
    }

    // Only the outputs and the input: no temporary is left beside them.
    EXPECT_EQ (listing().size(), std::size (cases) + 1);
}

TEST_F (RenderTool, InputsOfEveryLosslessTypeRenderAsTheSameSamples)
{
    // Noise on the 16-bit grid, which every one of these holds exactly.
    auto input = TestHelpers::noise (2, 2500, 0.5f, 11);
    // Rounds every sample to a multiple of 1/32768, so 16-bit storage holds it exactly. The
    // reference is computed from the rounded input, so every stored type below must render the
    // same samples.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, std::round (input.getSample (ch, i) * 32768.0f) / 32768.0f);
    const auto expected = processLikeAHost (input, 44100.0, 512, "", {}, std::nullopt, 441);

    using MorvaneRender::FileType;
    using MorvaneRender::SampleType;
    const std::tuple<const char*, FileType, SampleType> cases[] = {
        { "in.flac", FileType::flac, SampleType::pcm16 },     { "in.w64", FileType::w64, SampleType::float32 },
        { "in.caf", FileType::caf, SampleType::pcm24 },       { "in.aifc", FileType::aifc, SampleType::float32 },
        { "in.rf64.wav", FileType::rf64, SampleType::pcm16 },
    };

    for (const auto& [name, type, sampleType] : cases)
    {
        SCOPED_TRACE (name);
        {
            // The writer lives in an inner scope and is closed before the tool reads the file;
            // close returns an empty string on success.
            auto created =
                MorvaneRender::SoundFileWriter::create (dir.getChildFile (name), type, { sampleType }, 44100.0, 2);
            ASSERT_TRUE (std::holds_alternative<std::unique_ptr<MorvaneRender::SoundFileWriter>> (created));
            auto& writer = *std::get<std::unique_ptr<MorvaneRender::SoundFileWriter>> (created);
            ASSERT_TRUE (writer.write (input, input.getNumSamples()));
            ASSERT_EQ (writer.close(), "");
        }

        // --force is needed because each case rewrites the same out.wav.
        const auto result = runTool ({ path (name), path ("out.wav"), "--tail", "0.01", "--force" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto rendered = readAudio (path ("out.wav"));
        ASSERT_TRUE (rendered.has_value());
        EXPECT_TRUE (TestHelpers::identical (rendered->samples, expected));
    }
}

TEST_F (RenderTool, QuietPrintsErrorsOnly)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (2, 2000), 44100.0));
    ASSERT_TRUE (dir.getChildFile ("broken.wav").replaceWithText ("this is not audio"));
    const auto out = dir.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());

    struct Case
    {
        const char* what;
        juce::StringArray args;
        int exitCode;
        const char* err; // the start of each line on stderr
    };
    const Case cases[] = {
        { "a render with a warning", { path ("in.wav"), path ("o.wav"), "--set", "mix=5", "-q" }, 0, "" },
        { "a batch", { "--quiet", "-o", out.getFullPathName(), path ("in.wav"), "--force" }, 0, "" },
        { "a batch with a failure",
          { "--quiet", "-o", out.getFullPathName(), path ("in.wav"), path ("broken.wav"), "--force" },
          2,
          "morvane-render: error: input '|morvane-render: 2 files, 1 rendered, 1 failed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Calls run directly with its own streams, so the test can see exactly what reaches stdout
        // and stderr.
        std::ostringstream stdOut, stdErr;
        // As on a terminal: --quiet silences the progress lines too.
        MorvaneRender::Console console { stdOut, stdErr, true };
        EXPECT_EQ (MorvaneRender::run (c.args, console), c.exitCode);
        // With --quiet nothing reaches stdout in any of the cases.
        EXPECT_EQ (stdOut.str(), "");

        // Splits the case's err on "|" into the expected line starts; for the two runs that
        // succeed, the list is empty.
        const auto expected = juce::StringArray::fromTokens (c.err, "|", "");
        const auto lines = juce::StringArray::fromLines (juce::String (stdErr.str()).trimEnd());
        // fromLines of an empty string still gives one empty line, so an empty stderr is counted
        // as zero lines before comparing with the expected count.
        ASSERT_EQ (juce::String (stdErr.str()).isEmpty() ? 0 : lines.size(), expected.size()) << stdErr.str();
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_TRUE (lines[i].startsWith (expected[i])) << lines[i];
    }
}
} // namespace
