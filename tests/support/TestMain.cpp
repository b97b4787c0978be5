#include <gtest/gtest.h>

#include <filesystem>
#include <juce_events/juce_events.h>

#include <cstdlib>

#if defined(__linux__)
#include <dlfcn.h>
#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

#if defined(__linux__)
    // JUCE opens libX11 at run time and closes it at shutdown. What libX11
    // keeps for the life of the process (display and resource-database
    // caches) is then unmapped together with its own pointers to it, and
    // LeakSanitizer reports it as leaked with no frame it can name. Keeping
    // the library mapped, as a host that links it does, leaves the leak
    // check to report what our code leaks.
    dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
#endif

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

    // Not deleteRecursively(): JUCE's directory iterator overruns the heap
    // on a name that is not UTF-8, and some tests make such names.
    std::error_code error;
    std::filesystem::remove_all (home, error);
    return result;
}
