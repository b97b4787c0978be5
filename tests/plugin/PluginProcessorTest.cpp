/*
 * Checks the processor's fixed host-facing facts and a few behaviours of preparing and processing.
 * The facts are its name, its MIDI flags, a single program that cannot be renamed, an eight-second
 * tail, buses that must match as mono or stereo, the initial state tree, the tempo the delay
 * follows, and MIDI passing through. The behaviour is whether preparing keeps the reverb switch as
 * it was set. Each test builds its own processor, and prepareToPlay always comes before
 * processBlock. A play head that is attached is detached again before the processor goes out of
 * scope.
 */
#include "plugin/PluginProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using juce::AudioChannelSet;
using TestHelpers::getPlain;
using TestHelpers::setPlain;

TEST (ProcessorShell, IdentityTailAndPrograms)
{
    MorvaneEchoAudioProcessor p;
    EXPECT_EQ (p.getName(), "MorvaneEcho");
    EXPECT_EQ (p.getTailLengthSeconds(), 8.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Only one program exists, so asking for program 3 is ignored and the current index stays 0.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.changeProgramName (0, "Renamed");
    // VST3 validators reject a program without a name.
    EXPECT_EQ (p.getProgramName (0), "Default");

    // The tail does not follow the sound's settings.
    setPlain (p.apvts, ParamIDs::reverbDecay, 5.0f);
    setPlain (p.apvts, ParamIDs::feedback, 0.95f);
    EXPECT_EQ (p.getTailLengthSeconds(), 8.0);
}

TEST (ProcessorShell, BusesAreStereoInputAndOutput)
{
    MorvaneEchoAudioProcessor p;
    // There is exactly one bus each way. ASSERT stops the test here, before getBus(…, 0) below
    // could run on a processor without one.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorShell, AcceptsOnlyMatchingMonoOrStereo)
{
    struct Case
    {
        AudioChannelSet in, out;
        bool accepted;
    };
    // A layout is accepted only when both buses hold the same set and that set is mono or stereo.
    // A disabled bus on either side, a mismatch, or a matching multichannel set is rejected.
    const Case cases[] = {
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::disabled(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::disabled(), false },
        { AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
        { AudioChannelSet::quadraphonic(), AudioChannelSet::quadraphonic(), false },
    };

    MorvaneEchoAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // The streamed descriptions name the failing pair, since every case in the loop reports
        // from the same place.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorShell, FreshStateTreeCarriesThemeIndexAndAllParameters)
{
    MorvaneEchoAudioProcessor p;
    const auto state = p.apvts.copyState();
    EXPECT_EQ (state.getType().toString(), "PARAMS");
    EXPECT_TRUE (state.hasProperty ("uiThemeIndex"));
    EXPECT_EQ (static_cast<int> (state.getProperty ("uiThemeIndex")), 0);
    // There is one child per parameter, seventeen in all, the same count a saved preset file
    // lists.
    EXPECT_EQ (state.getNumChildren(), 17);
}

TEST (ProcessorShell, TempoComesFromThePlayHeadOr120)
{
    struct Case
    {
        std::optional<double> hostTempo;
        bool hasPlayHead;
        float expectedMs;
    };
    // A host tempo of 90 gives a quarter note of 60000 / 90 ≈ 666.67 ms. A missing, zero or
    // negative tempo, or no play head at all, falls back to 120 BPM, a 500 ms quarter.
    const Case cases[] = {
        { 90.0, true, 60000.0f / 90.0f }, { std::nullopt, true, 500.0f },  { 0.0, true, 500.0f },
        { -20.0, true, 500.0f },          { std::nullopt, false, 500.0f },
    };

    for (const auto& c : cases)
    {
        MorvaneEchoAudioProcessor p; // sync on, "1/4"
        TestHelpers::FixedTempoPlayHead head (c.hostTempo);
        if (c.hasPlayHead)
            p.setPlayHead (&head);
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        // The smoother's target is in samples. At 48 kHz a millisecond is 48 samples, so 90 BPM
        // expects about 32000 and the fallback expects 24000.
        EXPECT_NEAR (p.getEngine().getDelaySmoother().getTargetValue(), 48.0f * c.expectedMs, 0.05f);
        // head is declared after p, so it is destroyed first; detaching it keeps p from holding a
        // pointer to a destroyed play head.
        p.setPlayHead (nullptr);
    }
}

TEST (ProcessorShell, MidiPassesUntouched)
{
    MorvaneEchoAudioProcessor p;
    p.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    p.processBlock (buffer, midi);
    // The single note-on is still there after processing, so processBlock neither clears nor
    // consumes MIDI.
    EXPECT_EQ (midi.getNumEvents(), 1);
}

/** Preparing leaves the reverb switch as the default, a restored state,
    the host or the user set it, whatever order the host restores and
    prepares in. */
class ReverbSwitchOnPrepare : public testing::Test
{
protected:
    // Builds the saved state in a separate instance, so the restored value reaches the instance
    // under test only through the block.
    static juce::MemoryBlock stateWithReverbOff()
    {
        MorvaneEchoAudioProcessor source;
        setPlain (source.apvts, ParamIDs::reverbOn, 0.0f);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    }

    // Plays four 128-sample blocks. The buffer is cleared before each because processing writes
    // its output into it.
    static void playAFewBlocks (MorvaneEchoAudioProcessor& p)
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    }

    // The switch is boolean, so its plain value is 0 or 1 and 0.5 separates the two.
    static bool reverbOn (MorvaneEchoAudioProcessor& p) { return getPlain (p.apvts, ParamIDs::reverbOn) > 0.5f; }
};

TEST_F (ReverbSwitchOnPrepare, FreshInstanceStartsWithThePlateOn)
{
    MorvaneEchoAudioProcessor p;
    p.prepareToPlay (44100.0, 128);
    playAFewBlocks (p);
    EXPECT_TRUE (reverbOn (p));
}

TEST_F (ReverbSwitchOnPrepare, RestoredOffSurvivesEveryOrder)
{
    const auto saved = stateWithReverbOff();

    {
        SCOPED_TRACE ("restore, then prepare");
        MorvaneEchoAudioProcessor p;
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        p.prepareToPlay (44100.0, 128);
        playAFewBlocks (p);
        EXPECT_FALSE (reverbOn (p));
    }
    {
        SCOPED_TRACE ("prepare, restore, prepare again");
        MorvaneEchoAudioProcessor p;
        p.prepareToPlay (44100.0, 128);
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        // A second preparation at a different rate and block size must not reset the restored
        // switch.
        p.prepareToPlay (96000.0, 512);
        playAFewBlocks (p);
        EXPECT_FALSE (reverbOn (p));
    }
}

TEST_F (ReverbSwitchOnPrepare, UserOrHostChoiceSurvivesPreparation)
{
    {
        SCOPED_TRACE ("switched off before the first preparation");
        MorvaneEchoAudioProcessor p;
        // The switch is set before any preparation, so the first prepareToPlay meets an explicit
        // off rather than the default.
        setPlain (p.apvts, ParamIDs::reverbOn, 0.0f);
        p.prepareToPlay (44100.0, 128);
        EXPECT_FALSE (reverbOn (p));
    }
    {
        SCOPED_TRACE ("switched off between preparations");
        MorvaneEchoAudioProcessor p;
        p.prepareToPlay (44100.0, 128);
        setPlain (p.apvts, ParamIDs::reverbOn, 0.0f);
        p.prepareToPlay (48000.0, 128);
        playAFewBlocks (p);
        EXPECT_FALSE (reverbOn (p));
    }
}
} // namespace
