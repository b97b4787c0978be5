#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // No test may read or write the real user's preset folder: the whole
    // run gets a home folder of its own, which tests may narrow further.
    char homeTemplate[] = "/tmp/morvane-tests-XXXXXX";
    const char* home = mkdtemp (homeTemplate);
    if (home == nullptr || setenv ("HOME", home, 1) != 0)
        return 2;

    int result = 0;
    {
        // Parameter state, timers and editors expect JUCE's message
        // machinery; the tests run on what JUCE takes as its message thread.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
