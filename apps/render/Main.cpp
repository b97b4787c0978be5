#include "Tool.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

int main (int argc, char* argv[])
{
    // The processor's parameter state expects JUCE's message machinery.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    MorvaneRender::Console console { std::cout, std::cerr, isatty (fileno (stderr)) != 0 };
    return MorvaneRender::run (argc, argv, console);
}
