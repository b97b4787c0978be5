#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

// Sanitizers install their own allocator, which these definitions would
// fight; the check runs in the plain build.
#if ! defined(MORVANE_SANITIZER_BUILD) && ! defined(MORVANE_NO_ALLOC_HOOKS)

// Every heap allocation in this process goes through these wrappers, which
// count the ones made on a thread while it is being watched. operator new
// ends up in malloc too, so this also sees C++ allocations.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
thread_local bool watching = false;
std::atomic<int> allocations { 0 };
std::atomic<int> deallocations { 0 };

inline void noteAllocation() noexcept
{
    if (watching)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
    void* malloc (size_t n)
    {
        noteAllocation();
        return __libc_malloc (n);
    }

    void* calloc (size_t count, size_t n)
    {
        noteAllocation();
        return __libc_calloc (count, n);
    }

    void* realloc (void* p, size_t n)
    {
        noteAllocation();
        return __libc_realloc (p, n);
    }

    void* memalign (size_t alignment, size_t n)
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }

    void* aligned_alloc (size_t alignment, size_t n)
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }

    int posix_memalign (void** out, size_t alignment, size_t n)
    {
        noteAllocation();
        *out = __libc_memalign (alignment, n);
        return *out != nullptr ? 0 : 12; // ENOMEM
    }

    void free (void* p)
    {
        if (watching && p != nullptr)
            deallocations.fetch_add (1, std::memory_order_relaxed);
        __libc_free (p);
    }
}

namespace
{
struct ScopedWatch
{
    ScopedWatch()
    {
        allocations = 0;
        deallocations = 0;
        watching = true;
    }
    ~ScopedWatch() { watching = false; }
};

TEST (RealtimeSafety, TheWatchSeesAllocations)
{
    ScopedWatch watch;
    auto* p = new std::vector<int> (100);
    delete p;
    watching = false;
    EXPECT_GE (allocations.load(), 2);
    EXPECT_GE (deallocations.load(), 2);
}

/** Moves every parameter to a new value, so that each block sees changes:
    glides, tone changes, reverb parameter updates, chaos steps. */
void moveEveryParameter (MorvaneEchoAudioProcessor& p, int step)
{
    juce::Random random (step);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
    // Keep both reverbs and chaos running for most blocks.
    if (step % 4 != 0)
    {
        TestHelpers::setPlain (p.apvts, ParamIDs::reverbOn, 1.0f);
        TestHelpers::setPlain (p.apvts, ParamIDs::reverbOnDry, 1.0f);
        TestHelpers::setPlain (p.apvts, ParamIDs::reverbMix, 0.5f);
        TestHelpers::setPlain (p.apvts, ParamIDs::chaosAmount, 1.0f);
    }
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorFrees)
{
    for (int channels : { 1, 2 })
    {
        MorvaneEchoAudioProcessor p;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (p.setBusesLayout (layout));

        TestHelpers::FixedTempoPlayHead head (128.0);
        p.setPlayHead (&head);
        p.prepareToPlay (48000.0, 512);

        auto input = TestHelpers::noise (channels, 512);
        juce::MidiBuffer midi;
        int total = 0;
        for (int block = 0; block < 200; ++block)
        {
            moveEveryParameter (p, block);
            const int n = 1 + (block * 97) % 512; // odd sizes too
            juce::AudioBuffer<float> buffer (input.getArrayOfWritePointers(), channels, 0, n);

            ScopedWatch watch;
            p.processBlock (buffer, midi);
            watching = false;
            total += allocations.load() + deallocations.load();
        }
        EXPECT_EQ (total, 0) << channels << " channel(s)";
        p.setPlayHead (nullptr);
    }
}
} // namespace

#endif
