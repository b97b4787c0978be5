#pragma once

// The host's side of the tests that run the built plug-in through JUCE's
// VST3 hosting: a driver that plays it as a host's audio thread would,
// changes its parameters as automation does and checks every call's
// output, with what the suites share about judging a run.

#include "AllocationWatch.h"
#include "ThreadCpuTime.h"
#include "core/params/ParameterTable.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace hostdriver
{
// Host indices of the parameters the tests hold at fixed values.
constexpr int delayTimeIndex = ParamIDs::hostIndexOf (ParamIDs::delayTime),
              feedbackIndex = ParamIDs::hostIndexOf (ParamIDs::feedback),
              mixIndex = ParamIDs::hostIndexOf (ParamIDs::mix),
              chaosAmountIndex = ParamIDs::hostIndexOf (ParamIDs::chaosAmount),
              chaosModeIndex = ParamIDs::hostIndexOf (ParamIDs::chaosMode),
              reverbOnIndex = ParamIDs::hostIndexOf (ParamIDs::reverbOn),
              reverbMixIndex = ParamIDs::hostIndexOf (ParamIDs::reverbMix),
              reverbDecayIndex = ParamIDs::hostIndexOf (ParamIDs::reverbDecay),
              reverbToneIndex = ParamIDs::hostIndexOf (ParamIDs::reverbTone),
              reverbOnDryIndex = ParamIDs::hostIndexOf (ParamIDs::reverbOnDry),
              syncIndex = ParamIDs::hostIndexOf (ParamIDs::syncEnabled),
              outputTrimIndex = ParamIDs::hostIndexOf (ParamIDs::outputTrim);

constexpr float outputLimit = 1.2f;
constexpr int automationInterval = 32;

/** Seconds of audio each matrix case plays; MORVANE_MATRIX_SECONDS scales
    it, e.g. down for sanitizer builds that run several times slower. */
inline double matrixSeconds()
{
    if (const char* text = std::getenv ("MORVANE_MATRIX_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 2.0;
}

inline double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

//==============================================================================
/** How many values a parameter takes: its step count for switches and
    choices, 0 for continuous ones (the hosted parameters report a huge step
    count for those). */
inline int discreteValues (const juce::AudioProcessorParameter& p)
{
    const int steps = p.getNumSteps();
    return steps >= 2 && steps <= 64 ? steps : 0;
}

/** Draws normalised values for every parameter. Switches and choices are
    dealt from a shuffled deck holding each of their values once, so every
    value occurs in each round of draws; continuous ones are uniform over
    the whole range with the ends given extra weight. */
class ValueDealer
{
public:
    ValueDealer (juce::AudioPluginInstance& plugin, juce::int64 seed) : random (seed)
    {
        for (int i = 0; i < ParamIDs::count; ++i)
            decks.push_back ({ discreteValues (*plugin.getParameters()[i]), {} });
    }

    float next (int index)
    {
        auto& deck = decks[static_cast<size_t> (index)];
        if (deck.values == 0)
        {
            const float u = random.nextFloat();
            return u < 0.1f ? 0.0f : u > 0.9f ? 1.0f : random.nextFloat();
        }
        if (deck.remaining.empty())
        {
            for (int v = 0; v < deck.values; ++v)
                deck.remaining.push_back (v);
            for (size_t k = deck.remaining.size(); k > 1; --k)
                std::swap (deck.remaining[k - 1], deck.remaining[static_cast<size_t> (random.nextInt ((int) k))]);
        }
        const int value = deck.remaining.back();
        deck.remaining.pop_back();
        return static_cast<float> (value) / static_cast<float> (deck.values - 1);
    }

    juce::Random random;

private:
    struct Deck
    {
        int values;
        std::vector<int> remaining;
    };
    std::vector<Deck> decks;
};

//==============================================================================
/** What a run of calls produced: problems in the output, allocations, and
    how much was played. */
struct Findings
{
    long nonFinite = 0, overLimit = 0, denormal = 0;
    std::string firstProblem;
    allocwatch::Counts heap;
    long calls = 0, emptyCalls = 0;
    long long samples = 0;
    double peak = 0.0;

    bool outputClean() const { return nonFinite == 0 && overLimit == 0; }

    std::string describe() const
    {
        std::ostringstream out;
        out << nonFinite << " non-finite and " << overLimit << " samples beyond +-" << outputLimit
            << " (first: " << (firstProblem.empty() ? "none" : firstProblem) << ")";
        return out.str();
    }
};

/** How a run cuts its audio into calls. */
struct BlockPlan
{
    int maxBlock = 512; // what prepareToPlay is told
    bool varying = false; // a new size at every call, from 0 to maxBlock

    std::string name() const
    {
        return varying ? "VaryingUpTo" + std::to_string (maxBlock) : "Block" + std::to_string (maxBlock);
    }
};

enum class Automation
{
    none,
    // All parameters but chaos (full, "Obsession") and the two plate
    // switches, which stay on.
    allButChaosAndPlates,
    allSeventeen
};

/** Drives one hosted instance as a host's audio thread would, checking
    every call's output. */
class Driver
{
public:
    Driver (juce::AudioPluginInstance& p, int numChannels, juce::int64 seed)
        : plugin (p), channels (numChannels), dealer (p, seed), signal (seed + 1)
    {
    }

    bool setLayout()
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return plugin.setBusesLayout (layout);
    }

    /** prepareToPlay, sizing the host buffer first (outside any watch). */
    void prepare (double rate, BlockPlan newPlan)
    {
        plan = newPlan;
        sampleRate = rate;
        buffer.setSize (channels, plan.maxBlock, false, false, true);
        plugin.prepareToPlay (rate, plan.maxBlock);
    }

    void set (int index, float normalised) { plugin.getParameters()[index]->setValue (normalised); }

    /** Sets a parameter to a plain value as a host that knows its range
        would: normalised by the parameter table's range. */
    void setPlain (const char* id, float plain)
    {
        const auto& entry = ParameterTable::entryFor (id);
        const juce::NormalisableRange<float> range { entry.start, entry.end, entry.interval, entry.skew };
        set (ParamIDs::hostIndexOf (id), range.convertTo0to1 (plain));
    }

    /** Chaos at full "Obsession" with both plates on, over the values they
        take when nothing automates them. */
    void holdChaosAndPlates()
    {
        set (chaosAmountIndex, 1.0f);
        set (chaosModeIndex, 1.0f);
        set (reverbOnIndex, 1.0f);
        set (reverbOnDryIndex, 1.0f);
    }

    /** Everything on and as loud as it goes: the harshest steady setting. */
    void everythingOn()
    {
        holdChaosAndPlates();
        set (feedbackIndex, 1.0f);
        set (mixIndex, 1.0f);
        set (reverbMixIndex, 0.5f);
        set (reverbDecayIndex, 1.0f);
        set (reverbToneIndex, 1.0f);
        set (outputTrimIndex, 1.0f);
    }

    /** Plays a few calls without watching, so that first-call work in the
        host or the plug-in does not count as an allocation. */
    void warmUp()
    {
        const bool wasWatching = watchHeap;
        watchHeap = false;
        play (std::max (4 * plan.maxBlock, 2048), Automation::allButChaosAndPlates, 1.0f);
        watchHeap = wasWatching;
    }

    /** Plays `numSamples` samples of noise at `level` (with gaps of
        silence). With automation, parameters change every 32 samples, and
        calls are cut at those points, so that blocks longer than 32 samples
        become several calls: the host has no way to change a value inside
        a call. */
    void play (long long numSamples, Automation automation, float level)
    {
        currentLevel = 1.0f; // each phase starts loud
        long long done = 0;
        while (done < numSamples)
        {
            int size = plan.varying ? nextVaryingSize() : plan.maxBlock;
            size = static_cast<int> (std::min<long long> (size, numSamples - done));

            if (automation != Automation::none)
            {
                const long long position = totalPlayed + done;
                if (position % automationInterval == 0 && position != lastAutomatedAt)
                {
                    automate (automation);
                    lastAutomatedAt = position;
                }
                const auto toNextChange = automationInterval - static_cast<int> (position % automationInterval);
                size = std::min (size, toNextChange);
            }

            fillInput (size, level);
            processCall (size);
            done += size;
        }
        totalPlayed += done;
    }

    /** Plays silence in calls of the plan's size and hands each call's
        output and thread CPU time to `observe`. */
    template <typename Observer>
    void playSilence (long long numSamples, Observer&& observe)
    {
        long long done = 0;
        while (done < numSamples)
        {
            const int size = static_cast<int> (std::min<long long> (plan.maxBlock, numSamples - done));
            fillInput (size, 0.0f);
            const double before = threadCpuSeconds();
            processCall (size);
            const double cpu = threadCpuSeconds() - before;
            observe (done, size, cpu, buffer);
            done += size;
        }
        totalPlayed += done;
    }

    Findings findings;
    bool watchHeap = true;
    juce::AudioPluginInstance& plugin;
    const int channels;
    juce::AudioBuffer<float> buffer;
    BlockPlan plan;
    double sampleRate = 44100.0;

private:
    int nextVaryingSize()
    {
        auto& r = signal;
        const float u = r.nextFloat();
        if (u < 0.1f)
            return 0;
        if (u < 0.2f)
            return plan.maxBlock;
        if (u < 0.4f)
            return 1 + r.nextInt (std::min (8, plan.maxBlock));
        return 1 + r.nextInt (plan.maxBlock);
    }

    void automate (Automation automation)
    {
        for (int i = 0; i < ParamIDs::count; ++i)
            set (i, dealer.next (i));
        if (automation == Automation::allButChaosAndPlates)
            holdChaosAndPlates();
    }

    void fillInput (int size, float level)
    {
        // The level changes every tenth of a second or so: full-scale noise,
        // quieter noise, or silence.
        if (level > 0.0f
            && signal.nextInt (std::max (1, static_cast<int> (sampleRate * 0.1) / std::max (1, size))) == 0)
        {
            const float choices[] = { 0.0f, 0.25f, 1.0f, 1.0f };
            currentLevel = choices[signal.nextInt (4)];
        }
        const float gain = level > 0.0f ? currentLevel * level : 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* data = buffer.getWritePointer (ch);
            for (int i = 0; i < size; ++i)
                data[i] = gain != 0.0f ? gain * (2.0f * signal.nextFloat() - 1.0f) : 0.0f;
        }
    }

    void processCall (int size)
    {
        // A view of the first `size` samples; the pointers fit the buffer's
        // own channel space, so making it allocates nothing.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, size);
        {
            allocwatch::Counts counts;
            allocwatch::Scope watch (counts);
            plugin.processBlock (view, midi);
            watch.stop();
            if (watchHeap)
            {
                findings.heap.allocations += counts.allocations;
                findings.heap.frees += counts.frees;
            }
        }
        ++findings.calls;
        findings.emptyCalls += size == 0 ? 1 : 0;
        findings.samples += size;
        scan (size);
    }

    void scan (int size)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* data = buffer.getReadPointer (ch);
            for (int i = 0; i < size; ++i)
            {
                const float x = data[i];
                const bool finite = std::isfinite (x);
                const bool over = finite && std::abs (x) > outputLimit;
                if (finite)
                    findings.peak = std::max (findings.peak, static_cast<double> (std::abs (x)));
                if (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min())
                    ++findings.denormal;
                if (finite && ! over)
                    continue;
                findings.nonFinite += finite ? 0 : 1;
                findings.overLimit += over ? 1 : 0;
                if (findings.firstProblem.empty())
                {
                    std::ostringstream out;
                    out << x << " on channel " << ch << " at sample " << (totalPlayed + i) << " of a " << size
                        << "-sample call";
                    findings.firstProblem = out.str();
                }
            }
        }
    }

    ValueDealer dealer;
    juce::Random signal;
    juce::MidiBuffer midi;
    float currentLevel = 1.0f;
    long long totalPlayed = 0, lastAutomatedAt = -1;
};

/** JUCE 7.0.5's VST3 plug-in wrapper, which is compiled into the plug-in,
    copies each input bus's channel mapping by value on every process call
    (ClientBufferMapperData::setUpInputChannels): a std::vector<int>, so one
    allocation and one free per call, empty calls included. Later JUCE
    versions take the mapping by reference. The watch counts these exactly
    rather than ignoring a caller, so an allocation of the plug-in's own
    code still fails a case. */
constexpr long wrapperAllocationsPerCall = JUCE_VERSION == 0x070005 ? 1 : 0;

/** Expects what every case must show: clean output and, where the watch
    exists, no heap traffic in any processing call beyond the wrapper's. */
inline void expectHealthy (const Findings& f, const std::string& what)
{
    EXPECT_TRUE (f.outputClean()) << what << ": " << f.describe();
    if (! allocwatch::available())
        return;
    const long expected = f.calls * wrapperAllocationsPerCall;
    EXPECT_EQ (f.heap.allocations, expected)
        << what << ": allocations in " << f.calls << " processBlock calls (the VST3 wrapper of JUCE "
        << JUCE_MAJOR_VERSION << "." << JUCE_MINOR_VERSION << "." << JUCE_BUILDNUMBER << " accounts for " << expected
        << "); run with MORVANE_ALLOC_TRACE=1 for their call stacks";
    EXPECT_EQ (f.heap.frees, expected) << what << ": frees in " << f.calls << " processBlock calls";
}
} // namespace hostdriver
