#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Like a DAW, and like JUCE does for its own applications, the host
    // survives X protocol errors instead of letting Xlib end the process:
    // without a window manager some window-state atoms do not exist.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
