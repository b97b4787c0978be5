/*
 * Checks that processBlock makes no heap allocation or free, in mono and in stereo, while every
 * parameter moves each block and block sizes vary. Heap calls are counted only inside an
 * allocwatch::Scope. A first test shows the watch registers allocations at all, so the zero counts
 * cannot pass merely because the watch sees nothing. Both tests skip when the watch is
 * unavailable.
 */
#include "TestHelpers.h"
#include "plugin/PluginProcessor.h"
#include "support/AllocationWatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST (RealtimeSafety, TheWatchSeesAllocations)
{
    if (! allocwatch::available())
        GTEST_SKIP() << "sanitizer build: the allocator belongs to the sanitizer";

    allocwatch::Counts counts;
    {
        allocwatch::Scope watch (counts);
        auto* p = new std::vector<int> (100);
        delete p;
    }
    // A heap-allocated vector of 100 ints takes at least two allocations, one for the vector
    // object and one for its storage, and two matching frees.
    EXPECT_GE (counts.allocations, 2);
    EXPECT_GE (counts.frees, 2);
}

/** Moves every parameter to a new value, so that each block sees changes:
    glides, tone changes, reverb parameter updates, chaos steps. */
void moveEveryParameter (MorvaneEchoAudioProcessor& p, int step)
{
    // The generator is seeded with the step, so every run moves the parameters the same way.
    juce::Random random (step);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
    // Keep both reverbs and chaos running for most blocks.
    if (step % 4 != 0)
    {
        // Three blocks in four force both reverbs on, the reverb mix to half and chaos to full.
        // Every fourth block keeps the random values, which may switch things off.
        TestHelpers::setPlain (p.apvts, ParamIDs::reverbOn, 1.0f);
        TestHelpers::setPlain (p.apvts, ParamIDs::reverbOnDry, 1.0f);
        TestHelpers::setPlain (p.apvts, ParamIDs::reverbMix, 0.5f);
        TestHelpers::setPlain (p.apvts, ParamIDs::chaosAmount, 1.0f);
    }
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorFrees)
{
    if (! allocwatch::available())
        GTEST_SKIP() << "sanitizer build: the allocator belongs to the sanitizer";

    for (int channels : { 1, 2 })
    {
        MorvaneEchoAudioProcessor p;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (p.setBusesLayout (layout));

        TestHelpers::FixedTempoPlayHead head (128.0);
        p.setPlayHead (&head);
        p.prepareToPlay (48000.0, 512);

        auto input = TestHelpers::noise (channels, 512);
        juce::MidiBuffer midi;
        allocwatch::Counts heap;
        for (int block = 0; block < 200; ++block)
        {
            moveEveryParameter (p, block);
            // Block 0 has 1 sample, block 1 has 98, and block 6 has 1 + 582 % 512 = 71. Every size
            // stays within the prepared 512.
            const int n = 1 + (block * 97) % 512; // odd sizes too
            // The buffer refers to the noise's channels and is built outside the watched scope, so
            // only processBlock's own heap use is counted.
            juce::AudioBuffer<float> buffer (input.getArrayOfWritePointers(), channels, 0, n);

            {
                allocwatch::Scope watch (heap);
                p.processBlock (buffer, midi);
            }
        }
        EXPECT_EQ (heap.allocations, 0) << channels << " channel(s)";
        EXPECT_EQ (heap.frees, 0) << channels << " channel(s)";
        p.setPlayHead (nullptr);
    }
}
} // namespace
