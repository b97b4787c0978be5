/*
 * Tests the VST3 bundle as a host sees it through JUCE: its description, parameters, bus layouts,
 * a timed echo, saved and restored state, the reverb switch surviving restore and preparation, and
 * the editor. The fixture loads a fresh instance for every test, and the indices below address the
 * plug-in's own parameters in their declared order. After parameter changes the tests pump
 * messages and process some audio, so that queued notifications and glides settle before anything
 * is measured.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
// Positions in getParameters(), in the order the parameter test checks their names; Rev Mix and
// Rev Dry are given locally where they are used.
constexpr int delayTimeIndex = 0, feedbackIndex = 1, mixIndex = 3, widthIndex = 4, syncIndex = 8, reverbOnIndex = 10;

using hosted::bundlePath;
using hosted::loadPlugin;
using hosted::processSilence;
using hosted::pumpMessages;
using hosted::residentKilobytes;

float normalisedDelayTime (float ms)
{
    // Rebuilds the delay-time range (1 to 2000 ms, step 0.01, skew 0.3) so a test can send
    // milliseconds as the normalised value setValue takes; the parameter test checks it against
    // the plug-in's default for 450 ms.
    juce::NormalisableRange<float> range (1.0f, 2000.0f, 0.01f, 0.3f);
    return range.convertTo0to1 (ms);
}

class HostedMorvaneEcho : public testing::Test
{
protected:
    void SetUp() override
    {
        // Passing description keeps the scanned PluginDescription for the identity test; a fatal
        // failure in SetUp stops the test body from running on a null instance.
        plugin = loadPlugin (&description);
        ASSERT_NE (plugin, nullptr) << "could not load " << bundlePath();
    }

    void TearDown() override
    {
        // Guarded because SetUp may have failed and left plugin null.
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
        // Pumping after the instance is gone lets any queued messages be dispatched before the
        // next test starts.
        pumpMessages (10);
    }

    // No bounds check, so index must be below getParameters().size().
    juce::AudioProcessorParameter& param (int index) { return *plugin->getParameters()[index]; }

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (HostedMorvaneEcho, AnnouncesItsIdentity)
{
    EXPECT_EQ (description.name, "MorvaneEcho");
    EXPECT_EQ (description.manufacturerName, "Quillfen");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);

    // A scan may describe the plug-in from the bundle's module info without
    // creating it (JUCE 8 does), and that file names no buses; the channel
    // counts come from an instance, as a host learns them.
    const auto described = plugin->getPluginDescription();
    EXPECT_EQ (described.numInputChannels, 2);
    EXPECT_EQ (described.numOutputChannels, 2);
    EXPECT_EQ (plugin->getName(), "MorvaneEcho");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 8.0);
}

TEST_F (HostedMorvaneEcho, ShowsSeventeenParametersWithNamesDefaultsAndText)
{
    struct Expected
    {
        const char* name;
        const char* defaultText;
    };
    const Expected expected[] = {
        { "Delay Time", "450.00" }, { "Feedback", "0.3500" },   { "Delay Tone", "0.7000" },  { "Mix", "0.3500" },
        { "Width", "100.00" },      { "Crossfeed", "0.00" },    { "Chaos Amount", "0.000" }, { "Chaos Mode", "Charm" },
        { "Sync", "On" },           { "Note Division", "1/4" }, { "Plate", "On" },           { "Rev Mix", "0.0000" },
        { "Rev Decay", "0.5000" },  { "Rev Tone", "0.0000" },   { "Rev Width", "1.0000" },   { "Rev Dry", "Off" },
        { "Output Trim", "0.00" },
    };

    const auto& params = plugin->getParameters();
    // The VST3 wrapper may add its own bypass parameter after ours.
    ASSERT_GE (params.size(), 17);
    // Only the first 17 are compared, so a parameter the wrapper appends cannot fail the test.
    for (int i = 0; i < 17; ++i)
    {
        auto* p = params[i];
        EXPECT_EQ (p->getName (100), juce::String (expected[i].name)) << i;
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), juce::String (expected[i].defaultText)) << i;
        // A fresh instance must sit at its defaults.
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1.0e-6f) << i;
        EXPECT_TRUE (p->isAutomatable()) << i;
    }
    EXPECT_NEAR (params[delayTimeIndex]->getDefaultValue(), normalisedDelayTime (450.0f), 1.0e-5f);
    EXPECT_EQ (params[9]->getNumSteps(), 16);
}

TEST_F (HostedMorvaneEcho, AcceptsMatchingMonoOrStereoOnly)
{
    using juce::AudioChannelSet;
    struct Case
    {
        AudioChannelSet in, out;
        bool accepted;
    };
    const Case cases[] = {
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        // One input and one output bus per case; the 5.1 case shows that layouts wider than stereo
        // are refused.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (HostedMorvaneEcho, ProducesTheEchoItIsSetTo)
{
    plugin->prepareToPlay (44100.0, 512);
    // Sync off lets Delay Time in milliseconds set the delay; feedback 0 leaves a single echo and
    // mix 1 removes the dry signal.
    param (syncIndex).setValue (0.0f);
    param (delayTimeIndex).setValue (normalisedDelayTime (100.0f));
    param (feedbackIndex).setValue (0.0f);
    param (mixIndex).setValue (1.0f);
    param (widthIndex).setValue (0.0f);
    pumpMessages();
    processSilence (*plugin, 44100); // let the glide to 100 ms finish

    juce::AudioBuffer<float> buffer (2, 8192);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    for (int start = 0; start < 8192; start += 512)
    {
        // This constructor refers to the big buffer's memory at offset start without copying it,
        // so processing each 512-sample view leaves the whole result in buffer.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 512);
        plugin->processBlock (block, midi);
    }

    // One soft-clipped echo of the impulse (1 / (1 + 1) = 0.5) near 4410
    // samples, give or take the drift, and nothing before it.
    for (int ch = 0; ch < 2; ++ch)
    {
        // 100 ms at 44100 Hz is 4410 samples: samples 0 to 4199 must be silent, 4200 to 4599 must
        // hold the echo, and 5000 to the end (3192 samples) must be quiet again.
        EXPECT_LT (buffer.getMagnitude (ch, 0, 4200), 1.0e-4f) << ch;
        const float echo = buffer.getMagnitude (ch, 4200, 400);
        EXPECT_GT (echo, 0.1f) << ch; // the tone filter spreads the click
        EXPECT_LT (echo, 0.55f) << ch;
        EXPECT_LT (buffer.getMagnitude (ch, 5000, 3192), 1.0e-3f) << ch;
    }
}

TEST_F (HostedMorvaneEcho, StateRoundTripsThroughTheHost)
{
    // One normalised value per parameter index, in the same order as getParameters().
    const float values[] = { 0.3f, 0.9f, 0.2f, 0.8f, 0.25f, 0.6f, 0.4f, 1.0f, 0.0f,
                             0.6f, 0.0f, 0.5f, 0.7f, 0.1f,  0.3f, 1.0f, 0.2f };
    for (int i = 0; i < 17; ++i)
        param (i).setValue (values[i]);
    pumpMessages();
    processSilence (*plugin, 512);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto other = loadPlugin();
    ASSERT_NE (other, nullptr);
    // The second instance is never prepared, so the state is applied to an idle instance.
    other->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages();
    for (int i = 0; i < 17; ++i)
        EXPECT_NEAR (other->getParameters()[i]->getValue(), param (i).getValue(), 1.0e-4f) << i;
}

/** Plays an impulse and reports whether anything follows it: with the
    echoes muted (mix 0) and the dry plate fully up, only a reverb tail can. */
bool plateIsAudible (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    float tail = 0.0f;
    for (int block = 0; block < 16; ++block)
    {
        buffer.clear();
        if (block == 0)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }
        plugin.processBlock (buffer, midi);
        // The two-argument getMagnitude spans all channels: in block 0 it skips sample 0, where
        // the impulse itself sits, and measures samples 1 to 255; later blocks measure all 256
        // samples. The 16 blocks cover 4096 samples, about 93 ms at 44.1 kHz.
        tail = std::max (tail, buffer.getMagnitude (block == 0 ? 1 : 0, block == 0 ? 255 : 256));
    }
    return tail > 1.0e-4f;
}

TEST_F (HostedMorvaneEcho, RestoredReverbSwitchSurvivesPreparation)
{
    constexpr int reverbMixIndex = 11, reverbOnDryIndex = 15;
    plugin->prepareToPlay (44100.0, 256);
    param (mixIndex).setValue (0.0f);
    param (reverbMixIndex).setValue (1.0f);
    // With the echoes muted and Rev Dry on, only the plate could follow the impulse, and Plate
    // (index 10) is then switched off.
    param (reverbOnDryIndex).setValue (1.0f);
    param (reverbOnIndex).setValue (0.0f);
    pumpMessages();
    processSilence (*plugin, 512, 256);
    // Confirms the premise before saving: with the plate off, nothing follows the impulse.
    ASSERT_FALSE (plateIsAudible (*plugin));
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    // Covers two orders a host may use: restoring into a fresh instance before its first prepare,
    // or into one already prepared and released. Either way the instance is then prepared at 96
    // kHz and played.
    auto check = [&state] (bool prepareBeforeRestore)
    {
        auto restored = loadPlugin();
        ASSERT_NE (restored, nullptr);
        if (prepareBeforeRestore)
        {
            restored->prepareToPlay (44100.0, 256);
            processSilence (*restored, 512, 256);
            restored->setStateInformation (state.getData(), (int) state.getSize());
            restored->releaseResources();
        }
        else
        {
            restored->setStateInformation (state.getData(), (int) state.getSize());
        }
        // A rate different from the 44.1 kHz the state was saved at.
        restored->prepareToPlay (96000.0, 256);
        processSilence (*restored, 2048, 256);
        // Messages are pumped between the two runs so that anything queued by the restore and the
        // preparation is delivered before the switch is checked.
        pumpMessages (100);
        processSilence (*restored, 1024, 256);

        // The switch's normalised value is 0 or 1, so below 0.5 reads as off.
        EXPECT_LT (restored->getParameters()[reverbOnIndex]->getValue(), 0.5f);
        EXPECT_FALSE (plateIsAudible (*restored));
        restored->releaseResources();
    };

    {
        SCOPED_TRACE ("restore, prepare, play");
        check (false);
    }
    {
        SCOPED_TRACE ("prepare, restore, prepare again, play");
        check (true);
    }
}

TEST_F (HostedMorvaneEcho, EditorOpensAtFixedSizeAndClosesCleanly)
{
    auto openAndClose = [this]
    {
        // The unique_ptr deletes the editor at the end of each opening, so every call builds a new
        // one.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        // An empty rectangle fails the size comparison below, so a missing editor is reported
        // there.
        if (editor == nullptr)
            return juce::Rectangle<int>();
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (20);
        const auto bounds = editor->getLocalBounds();
        // Taken off the desktop before deletion, then messages are pumped so the window's teardown
        // can run.
        editor->removeFromDesktop();
        editor.reset();
        pumpMessages (5);
        return bounds;
    };

    // Warm up: fonts, images and caches are built on the first opening.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (openAndClose(), juce::Rectangle<int> (0, 0, 700, 570));

    // Measured only after the three warm-up openings, so caches built on first use do not count as
    // growth.
    const long before = residentKilobytes();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ (openAndClose(), juce::Rectangle<int> (0, 0, 700, 570)) << "opening " << i;
    const long growth = residentKilobytes() - before;
#if defined(MORVANE_SANITIZER_BUILD)
    // The sanitizer holds freed memory back in quarantine, so resident size
    // says nothing there; LeakSanitizer checks the program at exit instead.
    juce::ignoreUnused (growth);
#else
    // 8 * 1024 kB is 8 MB over 20 openings, about 410 kB per opening.
    EXPECT_LT (growth, 8 * 1024) << "resident memory grew by " << growth << " kB over 20 openings";
#endif
}
} // namespace
