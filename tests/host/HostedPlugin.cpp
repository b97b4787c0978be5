/*
 * Helpers shared by the hosted tests: they locate the VST3 bundle, create one instance from it
 * through JUCE's VST3 format, run the message loop, push silence through processBlock and read
 * resident memory from /proc. loadPlugin builds on bundlePath, and processSilence drives the
 * instances it returns.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace hosted
{
juce::String bundlePath()
{
    // The package check loads the bundle a package installed, not the build's.
    if (const auto* installed = std::getenv ("MORVANE_VST3_BUNDLE"); installed != nullptr && *installed != '\0')
        return juce::File (installed).getFullPathName();

    return juce::File (MORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

std::unique_ptr<juce::AudioPluginInstance>
    loadPlugin (juce::PluginDescription* descriptionOut, double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath());
    // EXPECT only records the failure and carries on, so the caller gets null instead of the test
    // stopping here.
    EXPECT_EQ (types.size(), 1) << bundlePath();
    if (types.size() != 1)
        return nullptr;

    if (descriptionOut != nullptr)
        *descriptionOut = *types[0];

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

void processSilence (juce::AudioPluginInstance& plugin, int numSamples, int blockSize)
{
    // The loop runs whole blocks until done reaches numSamples, so 1000 samples at 512 plays 1024.
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < numSamples; done += blockSize)
    {
        // Cleared on every pass because processBlock writes its output in place, and each block
        // must start from silence again.
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
}

long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    // Also reached when the file cannot be opened, because getline then fails at once.
    return 0;
}
} // namespace hosted
