#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Parameter state, timers and editors expect JUCE's message machinery, and
// the tests run on what JUCE takes to be its message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
