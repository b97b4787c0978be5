// Feeds arbitrary bytes to the plug-in as a saved state, the way a host
// hands back whatever its project file holds. Nothing may crash, and every
// parameter must stay inside its range afterwards, also after saving the
// result and loading it again.
//
// Every block the state check accepts is also read by JUCE's value tree
// reader on its own, which must get by with a small multiple of the
// block's size in memory. More means the check and JUCE read the block
// differently: a finding even when nothing overflows.
#include "core/state/StateBlob.h"
#include "core/text/OutsideText.h"
#include "plugin/PluginProcessor.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace
{
MorvaneEchoAudioProcessor* processor = nullptr;

/** The most heap the calling thread holds at once while watched. The
    fuzzers run under AddressSanitizer, which owns malloc, so the count
    comes from its allocator hooks rather than from replacing malloc. */
namespace HeapPeak
{
    thread_local bool watching = false;
    thread_local long long held = 0;
    thread_local long long peak = 0;

    void onAllocate (const volatile void*, size_t size)
    {
        if (watching)
        {
            held += static_cast<long long> (size);
            peak = std::max (peak, held);
        }
    }

    void onFree (const volatile void* p)
    {
        if (watching && p != nullptr)
            held -= static_cast<long long> (__sanitizer_get_allocated_size (p));
    }

    void install()
    {
        if (__sanitizer_install_malloc_and_free_hooks (onAllocate, onFree) == 0)
        {
            std::fprintf (stderr, "StateFuzzer: the sanitizer's allocator hooks are not available\n");
            std::abort();
        }
    }
} // namespace HeapPeak

/** JUCE keeps a tree node of about a hundred bytes for a four-byte child
    and grows arrays by half again, copying as it goes (sixteen-byte values
    for one-byte ones), so a block that reads as the check reads it stays
    well within this. */
long long heapLimitFor (size_t blockSize) { return 64 * static_cast<long long> (blockSize) + 64 * 1024; }

void checkJuceReadsItAsTheCheckDoes (const uint8_t* data, size_t size)
{
    // Every name JUCE reads goes into its global pool of identifiers, whose
    // array grows with all the names the fuzzer has made up so far; emptied
    // of unused names first, it grows only with the block's own.
    juce::StringPool::getGlobalPool().garbageCollect();

    HeapPeak::held = 0;
    HeapPeak::peak = 0;
    HeapPeak::watching = true;
    juce::ValueTree::readFromData (data, size);
    HeapPeak::watching = false;

    if (HeapPeak::peak > heapLimitFor (size))
    {
        std::fprintf (stderr,
                      "StateBlob accepted a block of %zu bytes, and JUCE's reader held %lld bytes at once reading it "
                      "(limit %lld): the two read it differently\n",
                      size,
                      HeapPeak::peak,
                      heapLimitFor (size));
        std::abort();
    }
}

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
    HeapPeak::install();

    // The first argument that is a folder is the corpus libFuzzer grows.
    // Its name is checked before it becomes a juce::File, like any name from
    // outside.
    for (int i = 1; i < *argc; ++i)
    {
        const std::string arg ((*argv)[i]);
        std::error_code error;
        if (arg.empty() || arg[0] == '-' || ! std::filesystem::is_directory (arg, error))
            continue;
        if (const auto path = OutsideText::fromUtf8 (std::filesystem::absolute (arg, error).string()))
            writeSeeds (juce::File (*path));
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (StateBlob::isWellFormed (data, size))
        checkJuceReadsItAsTheCheckDoes (data, size);

    processor->setStateInformation (data, static_cast<int> (size));
    checkParameters();

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    checkParameters();
    return 0;
}
