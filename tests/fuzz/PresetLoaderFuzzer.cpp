// Feeds arbitrary bytes to the user preset loader as the content of a preset
// file. Whatever the bytes, loading must not crash, and every parameter must
// still hold a value inside its range afterwards.

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
MorvaneEchoAudioProcessor* processor = nullptr;
std::string scratchHome;
std::string inputPath;

void removeScratchHome() { juce::File (scratchHome).deleteRecursively(); }

void abortUnlessInRange()
{
    for (const auto* id : ParamIDs::hostOrder)
    {
        auto* param = processor->apvts.getParameter (id);
        const auto& range = param->getNormalisableRange();
        const auto plain = processor->apvts.getRawParameterValue (id)->load();
        const auto normalised = param->getValue();

        // Written so that NaN fails too.
        if (! (plain >= range.start && plain <= range.end) || ! (normalised >= 0.0f && normalised <= 1.0f))
        {
            std::fprintf (stderr,
                          "%s left its range: plain %g, normalised %g\n",
                          id,
                          static_cast<double> (plain),
                          static_cast<double> (normalised));
            std::abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never destroyed: JUCE's shutdown at exit would run after statics it
    // relies on are gone.
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceRuntime);

    // A home folder of its own, so that nothing touches the real one.
    char pattern[] = "/tmp/morvane-preset-fuzz-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
        std::abort();

    scratchHome = pattern;
    inputPath = scratchHome + "/input.xml";
    setenv ("HOME", scratchHome.c_str(), 1);

    processor = new MorvaneEchoAudioProcessor();

    // Registered after JUCE's own statics exist, so it runs before they go.
    std::atexit (removeScratchHome);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto* out = std::fopen (inputPath.c_str(), "wb");
    if (out == nullptr)
        std::abort();

    const auto written = std::fwrite (data, 1, size, out);
    if (std::fclose (out) != 0 || written != size)
        std::abort();

    processor->getPresetManager().loadUserPreset (juce::File (inputPath));
    abortUnlessInRange();
    return 0;
}
