// Feeds arbitrary bytes to the plug-in as a saved state, the way a host
// hands back whatever its project file holds. Nothing may crash, and every
// parameter must stay inside its range afterwards, also after saving the
// result and loading it again.
#include "PluginProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
MorvaneEchoAudioProcessor* processor = nullptr;

void checkParameters()
{
    for (const auto* id : ParamIDs::hostOrder)
    {
        const auto range = processor->apvts.getParameterRange (id);
        const float plain = processor->apvts.getRawParameterValue (id)->load();
        const float normalised = processor->apvts.getParameter (id)->getValue();
        if (! (plain >= range.start && plain <= range.end && normalised >= 0.0f && normalised <= 1.0f))
        {
            std::fprintf (stderr, "%s out of range: %g (normalised %g)\n", id, (double) plain, (double) normalised);
            std::abort();
        }
    }
}
} // namespace

/** Real saved states from this build, so the fuzzer starts from blocks a
    host would really hand back: a fresh instance, one with every parameter
    moved and the editor's theme recorded, and one with a single parameter. */
void writeSeeds (const juce::File& corpus)
{
    auto save = [&corpus] (MorvaneEchoAudioProcessor& p, const char* name)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        corpus.getChildFile (name).replaceWithData (block.getData(), block.getSize());
    };

    MorvaneEchoAudioProcessor fresh;
    save (fresh, "seed-default.state");

    MorvaneEchoAudioProcessor moved;
    juce::Random random (1);
    for (auto* param : moved.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
    moved.apvts.state.setProperty (MorvaneEchoAudioProcessor::themePropertyId, 2, nullptr);
    save (moved, "seed-moved.state");

    juce::ValueTree single ("PARAMS");
    single.appendChild (juce::ValueTree ("PARAM", { { "id", ParamIDs::feedback }, { "value", 0.6 } }), nullptr);
    juce::MemoryOutputStream out;
    single.writeToStream (out);
    corpus.getChildFile ("seed-feedback-only.state").replaceWithData (out.getData(), out.getDataSize());
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    // Both live until the process ends and are never destroyed: JUCE's
    // shutdown at exit would run after statics it relies on are gone.
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceRuntime);
    processor = new MorvaneEchoAudioProcessor();

    // The first argument that is a folder is the corpus libFuzzer grows.
    for (int i = 1; i < *argc; ++i)
    {
        const juce::String arg ((*argv)[i]);
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        if (! arg.startsWith ("-") && folder.isDirectory())
        {
            writeSeeds (folder);
            break;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    processor->setStateInformation (data, static_cast<int> (size));
    checkParameters();

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    checkParameters();
    return 0;
}
