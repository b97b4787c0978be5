#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Shared set-up for the tests that load the built MorvaneEcho.vst3 bundle
    through JUCE's VST3 hosting, as a DAW would. */
namespace hosted
{
/** The bundle folder: the build's (two levels above the binary inside it),
    or the one MORVANE_VST3_BUNDLE names when that is set. */
juce::String bundlePath();

/** Scans the bundle and creates one instance; null (with a test failure
    recorded) when the bundle does not hold exactly one plug-in. */
std::unique_ptr<juce::AudioPluginInstance>
    loadPlugin (juce::PluginDescription* descriptionOut = nullptr, double sampleRate = 44100.0, int blockSize = 512);

/** Lets the host's and the plug-in's queued notifications arrive. */
void pumpMessages (int ms = 50);

/** Runs silence through the plug-in in blocks of the given size. */
void processSilence (juce::AudioPluginInstance& plugin, int numSamples, int blockSize = 512);

/** This process's resident memory, from /proc (0 where it cannot be read). */
long residentKilobytes();
} // namespace hosted
