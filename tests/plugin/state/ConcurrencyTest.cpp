/*
 * Runs processBlock in a loop on a second thread while the test thread alternates between loading
 * two saved states, saving the state again and moving the delay time, so that both threads touch
 * the processor's parameters and state tree at the same time.
 */
#include "TestHelpers.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** The host may save and restore state on its message thread while its
    audio thread keeps processing. Run under ThreadSanitizer this shows
    any unsynchronised access between the two. */
TEST (Concurrency, StateSaveAndRestoreWhileProcessing)
{
    MorvaneEchoAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    juce::MemoryBlock stateA, stateB;
    p.getStateInformation (stateA);
    TestHelpers::setPlain (p.apvts, ParamIDs::chaosAmount, 1.0f);
    TestHelpers::setPlain (p.apvts, ParamIDs::reverbMix, 0.5f);
    TestHelpers::setPlain (p.apvts, ParamIDs::reverbOnDry, 1.0f);
    TestHelpers::setPlain (p.apvts, ParamIDs::syncEnabled, 0.0f);
    // The second state differs from the first in four parameters, so each alternating load really
    // changes values the audio thread is reading.
    p.getStateInformation (stateB);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            auto buffer = TestHelpers::noise (2, 256);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                p.processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });

    for (int i = 0; i < 300; ++i)
    {
        const auto& next = (i % 2 == 0) ? stateB : stateA;
        p.setStateInformation (next.getData(), (int) next.getSize());
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        EXPECT_GT (saved.getSize(), 0u);
        TestHelpers::setPlain (p.apvts, ParamIDs::delayTime, 10.0f + (float) i);
    }

    // Waiting for 50 blocks before stopping means the final count check does not depend on how
    // quickly the 300 loads finished.
    while (blocks.load() < 50)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_GE (blocks.load(), 50);
}
} // namespace
