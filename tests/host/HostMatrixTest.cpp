// The built plug-in under the conditions the strictest plug-in validators
// use: every common sample rate from 8 kHz to 384 kHz and the lowest rates
// the plug-in API allows, block sizes from 1 to
// 8192 and a size that changes at every call (empty calls included), mono
// and stereo, preparation again mid-stream, automation of every parameter
// every 32 samples, silence after loud input, and state recall. Each case
// checks that the output stays finite and within the +-1.2 limit and that
// no processing call touches the heap.

#include "AllocationWatch.h"
#include "HostedPlugin.h"
#include "ParamIDs.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <sstream>
#include <vector>

namespace
{
using hosted::loadPlugin;
using hosted::pumpMessages;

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
double matrixSeconds()
{
    if (const char* text = std::getenv ("MORVANE_MATRIX_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 2.0;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

double median (std::vector<double> values)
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
int discreteValues (const juce::AudioProcessorParameter& p)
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
void expectHealthy (const Findings& f, const std::string& what)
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

//==============================================================================
// The allocation watch must see what it is meant to catch, or a clean
// report means nothing.
TEST (HostAllocationWatch, SeesAnAllocationMadeWhileWatching)
{
    if (! allocwatch::available())
        GTEST_SKIP() << "sanitizer build: the allocator belongs to the sanitizer";

    allocwatch::Counts counts;
    {
        allocwatch::Scope watch (counts);
        auto* block = static_cast<volatile char*> (std::malloc (64));
        block[0] = 1;
        std::free (const_cast<char*> (block));
        std::vector<int> vector (100);
        vector[5] = 3;
    }
    EXPECT_GE (counts.allocations, 2);
    EXPECT_GE (counts.frees, 2);

    allocwatch::Counts unwatched;
    {
        allocwatch::Scope watch (unwatched);
        watch.stop();
        std::vector<int> vector (100);
        vector[5] = 3;
    }
    EXPECT_EQ (unwatched.total(), 0);
}

//==============================================================================
struct MatrixCase
{
    double sampleRate;
    BlockPlan plan;
    int channels;
};

void PrintTo (const MatrixCase& c, std::ostream* out)
{
    *out << (c.channels == 1 ? "mono, " : "stereo, ") << c.sampleRate << " Hz, " << c.plan.name();
}

std::string caseName (const testing::TestParamInfo<MatrixCase>& info)
{
    const auto& c = info.param;
    return std::string (c.channels == 1 ? "Mono" : "Stereo") + "_" + std::to_string ((int) c.sampleRate) + "Hz_"
           + c.plan.name();
}

std::vector<MatrixCase> matrixCases()
{
    // The plug-in API allows any rate from 1 Hz: below about 256 Hz the
    // delay line holds fewer samples than a processing run, and below 196 Hz
    // the library's reverb would size its delays to nothing.
    const double rates[] = { 1.0,     22.0,    100.0,   254.0,   511.0,    8000.0,  22050.0,
                             44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
    std::vector<BlockPlan> plans;
    for (int size : { 1, 2, 7, 32, 64, 512, 1024, 4096, 8192 })
        plans.push_back ({ size, false });
    plans.push_back ({ 1024, true });

    std::vector<MatrixCase> cases;
    for (int channels : { 2, 1 })
        for (double rate : rates)
            for (const auto& plan : plans)
                cases.push_back ({ rate, plan, channels });
    return cases;
}

class HostMatrix : public testing::TestWithParam<MatrixCase>
{
protected:
    static void TearDownTestSuite()
    {
        std::printf ("[ matrix   ] %d cases, %lld samples in %ld calls (%ld empty), %.1f s\n",
                     casesRun,
                     samplesPlayed,
                     callsMade,
                     emptyCalls,
                     wallSeconds);
    }

    static inline int casesRun = 0;
    static inline long long samplesPlayed = 0;
    static inline long callsMade = 0, emptyCalls = 0;
    static inline double wallSeconds = 0.0;
};

TEST_P (HostMatrix, PlaysCleanlyThroughEveryPhase)
{
    const auto& c = GetParam();
    const auto started = std::chrono::steady_clock::now();

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    Driver driver (*plugin, c.channels, 1000 + (juce::int64) c.sampleRate + c.plan.maxBlock);
    ASSERT_TRUE (driver.setLayout());
    driver.prepare (c.sampleRate, c.plan);
    ASSERT_EQ (plugin->getTotalNumOutputChannels(), c.channels);
    driver.warmUp();
    driver.findings = {};

    // A third of the audio each: everything on, then automation with chaos
    // and plates held on, then automation of all seventeen. The steady
    // phase plays at least three full blocks even where that is longer.
    const auto share = static_cast<long long> (matrixSeconds() * c.sampleRate / 3.0);
    driver.everythingOn();
    driver.play (std::max<long long> (share, 3LL * c.plan.maxBlock), Automation::none, 1.0f);
    expectHealthy (driver.findings, "everything on");
    EXPECT_GT (driver.findings.peak, 0.01) << "no sound with everything on";
    const auto steady = driver.findings;

    driver.findings = {};
    driver.play (share, Automation::allButChaosAndPlates, 1.0f);
    expectHealthy (driver.findings, "automation, chaos and plates held");
    const auto held = driver.findings;

    driver.findings = {};
    driver.play (share, Automation::allSeventeen, 1.0f);
    expectHealthy (driver.findings, "automation of all seventeen");
    const auto all = driver.findings;

    plugin->releaseResources();

    ++casesRun;
    for (const auto* f : { &steady, &held, &all })
    {
        samplesPlayed += f->samples;
        callsMade += f->calls;
        emptyCalls += f->emptyCalls;
    }
    wallSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
}

INSTANTIATE_TEST_SUITE_P (RatesBlocksLayouts, HostMatrix, testing::ValuesIn (matrixCases()), caseName);

//==============================================================================
/** The same input and settings through the hosted plug-in, cut into calls
    of one size throughout (or, with size 0, a size that changes at every
    call, empty calls included), with chaos off: the output must not depend
    on how the host cuts the stream, not even across the moment the plates'
    tail gates clear them in the silence after the input. */
struct HostBlockPlan
{
    const char* name;
    int size;
};

void PrintTo (const HostBlockPlan& plan, std::ostream* out) { *out << plan.name; }

juce::AudioBuffer<float> renderThroughHost (HostBlockPlan plan)
{
    constexpr double rate = 44100.0;
    const int maxBlock = plan.size > 0 ? plan.size : 1024;
    const auto loud = static_cast<int> (0.3 * rate), total = loud + static_cast<int> (5.0 * rate);

    juce::AudioBuffer<float> audio (2, total);
    juce::Random random (17);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            audio.setSample (ch, i, i < loud ? 0.5f * (2.0f * random.nextFloat() - 1.0f) : 0.0f);

    auto plugin = loadPlugin();
    if (plugin == nullptr)
        return {};
    Driver driver (*plugin, 2, 1);
    if (! driver.setLayout())
        return {};
    plugin->prepareToPlay (rate, maxBlock);

    auto setPlain = [&] (const char* id, float plain)
    {
        const auto& entry = ParameterTable::entryFor (id);
        const juce::NormalisableRange<float> range { entry.start, entry.end, entry.interval, entry.skew };
        driver.set (ParamIDs::hostIndexOf (id), range.convertTo0to1 (plain));
    };
    setPlain (ParamIDs::chaosAmount, 0.0f);
    setPlain (ParamIDs::syncEnabled, 0.0f);
    setPlain (ParamIDs::delayTime, 40.0f);
    setPlain (ParamIDs::feedback, 0.6f);
    setPlain (ParamIDs::width, 70.0f);
    setPlain (ParamIDs::crossfeed, 20.0f);
    setPlain (ParamIDs::delayTone, 0.4f);
    setPlain (ParamIDs::reverbOn, 1.0f);
    setPlain (ParamIDs::reverbOnDry, 1.0f);
    setPlain (ParamIDs::reverbMix, 0.3f);

    static constexpr int changingSizes[] = { 1, 0, 300, 17, 1024, 511, 513, 0, 64, 1000, 7, 3 };
    juce::MidiBuffer midi;
    for (int start = 0, call = 0; start < total; ++call)
    {
        const int wanted = plan.size > 0 ? plan.size : changingSizes[call % std::size (changingSizes)];
        const int n = std::min (wanted, total - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, n);
        plugin->processBlock (view, midi);
        start += n;
    }
    plugin->releaseResources();
    return audio;
}

class HostBlockSizes : public testing::TestWithParam<HostBlockPlan>
{
};

TEST_P (HostBlockSizes, GiveTheSameOutputAsBlocksOf512)
{
    static const auto reference = renderThroughHost ({ "512", 512 });
    ASSERT_EQ (reference.getNumSamples(), static_cast<int> (5.3 * 44100.0));
    const auto output = renderThroughHost (GetParam());
    ASSERT_EQ (output.getNumSamples(), reference.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
    {
        int firstDifference = -1;
        for (int i = 0; i < output.getNumSamples() && firstDifference < 0; ++i)
            if (std::memcmp (output.getReadPointer (ch) + i, reference.getReadPointer (ch) + i, sizeof (float)) != 0)
                firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << "channel " << ch << " first differs at sample " << firstDifference;
    }
    // The input must have been heard, or the comparison proves nothing.
    EXPECT_GT (reference.getMagnitude (0, 0, reference.getNumSamples()), 0.1f);
}

INSTANTIATE_TEST_SUITE_P (ChaosOff,
                          HostBlockSizes,
                          testing::Values (HostBlockPlan { "1", 1 },
                                           HostBlockPlan { "37", 37 },
                                           HostBlockPlan { "64", 64 },
                                           HostBlockPlan { "8192", 8192 },
                                           HostBlockPlan { "Changing", 0 }),
                          [] (const testing::TestParamInfo<HostBlockPlan>& tested)
                          { return std::string ("Blocks") + tested.param.name; });

//==============================================================================
/** prepareToPlay again while playing, at another rate and block size,
    with no releaseResources in between: hosts do this when the user changes
    the audio device's settings. */
struct Reprepare
{
    double firstRate;
    BlockPlan firstPlan;
    double secondRate;
    BlockPlan secondPlan;
    int channels;
};

void PrintTo (const Reprepare& c, std::ostream* out)
{
    *out << (c.channels == 1 ? "mono, " : "stereo, ") << c.firstRate << " Hz " << c.firstPlan.name() << " then "
         << c.secondRate << " Hz " << c.secondPlan.name();
}

std::string reprepareName (const testing::TestParamInfo<Reprepare>& info)
{
    const auto& c = info.param;
    return std::string (c.channels == 1 ? "Mono_" : "Stereo_") + std::to_string ((int) c.firstRate) + "Hz"
           + c.firstPlan.name() + "_To_" + std::to_string ((int) c.secondRate) + "Hz" + c.secondPlan.name();
}

std::vector<Reprepare> reprepareCases()
{
    const Reprepare pairs[] = {
        { 44100.0, { 512, false }, 96000.0, { 64, false }, 2 },
        { 48000.0, { 4096, false }, 8000.0, { 1, false }, 2 },
        { 384000.0, { 32, false }, 22050.0, { 8192, false }, 2 },
        { 8000.0, { 8192, false }, 384000.0, { 7, false }, 2 },
        { 192000.0, { 7, false }, 44100.0, { 1024, true }, 2 },
        { 22050.0, { 1024, true }, 88200.0, { 2, false }, 2 },
    };
    std::vector<Reprepare> cases;
    for (int channels : { 2, 1 })
        for (auto c : pairs)
        {
            c.channels = channels;
            cases.push_back (c);
        }
    return cases;
}

class HostReprepare : public testing::TestWithParam<Reprepare>
{
};

TEST_P (HostReprepare, KeepsPlayingAfterPreparingAgainMidStream)
{
    const auto& c = GetParam();
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    Driver driver (*plugin, c.channels, 77);
    ASSERT_TRUE (driver.setLayout());
    driver.prepare (c.firstRate, c.firstPlan);
    driver.warmUp();
    driver.findings = {};

    const double seconds = matrixSeconds() / 2.0;
    driver.everythingOn();
    driver.play (static_cast<long long> (seconds * c.firstRate), Automation::allSeventeen, 1.0f);
    expectHealthy (driver.findings, "before preparing again");

    // No releaseResources: straight into the new settings, then on. The
    // echo is made short and the run long enough to hear it, whatever delay
    // the automation left behind and however little audio a case plays.
    driver.prepare (c.secondRate, c.secondPlan);
    driver.findings = {};
    driver.everythingOn();
    driver.set (syncIndex, 0.0f);
    driver.set (delayTimeIndex, 0.0f);
    driver.play (static_cast<long long> (std::max (seconds, 0.25) * c.secondRate), Automation::none, 1.0f);
    expectHealthy (driver.findings, "after preparing again");
    EXPECT_GT (driver.findings.peak, 0.01) << "the plug-in fell silent after preparing again";

    driver.findings = {};
    driver.play (static_cast<long long> (seconds * c.secondRate), Automation::allSeventeen, 1.0f);
    expectHealthy (driver.findings, "automation after preparing again");
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (MidStream, HostReprepare, testing::ValuesIn (reprepareCases()), reprepareName);

//==============================================================================
/** After loud input, with feedback at 0 but both plates on at their longest
    decay, the tail must die out to exact zero (or below 1e-30) rather than
    ring on at tiny values, and do so within a bounded time. */
struct TailCase
{
    double sampleRate;
    int channels;
};

void PrintTo (const TailCase& c, std::ostream* out)
{
    *out << (c.channels == 1 ? "mono, " : "stereo, ") << c.sampleRate << " Hz";
}

class HostSilentTail : public testing::TestWithParam<TailCase>
{
};

TEST_P (HostSilentTail, DecaysToZeroOnceFeedbackIsOff)
{
    const auto& c = GetParam();
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    Driver driver (*plugin, c.channels, 5);
    ASSERT_TRUE (driver.setLayout());
    driver.prepare (c.sampleRate, { 512, false });
    driver.warmUp();

    driver.everythingOn();
    driver.set (reverbMixIndex, 1.0f);
    driver.findings = {};
    driver.play (static_cast<long long> (2.0 * c.sampleRate), Automation::none, 1.0f);
    expectHealthy (driver.findings, "loud input");

    driver.set (feedbackIndex, 0.0f);

    // Plays silence until the output has stayed quiet for three seconds,
    // or until the bound has passed.
    constexpr double boundSeconds = 60.0, quietSeconds = 3.0;
    const auto bound = static_cast<long long> (boundSeconds * c.sampleRate);
    const auto quietNeeded = static_cast<long long> (quietSeconds * c.sampleRate);
    long long lastAudible = -1, played = 0;
    driver.findings = {};
    while (played < bound && played - lastAudible < quietNeeded)
    {
        driver.playSilence (c.sampleRate,
                            [&] (long long offset, int size, double, const juce::AudioBuffer<float>& out)
                            {
                                for (int ch = 0; ch < c.channels; ++ch)
                                    for (int i = 0; i < size; ++i)
                                        if (std::abs (out.getSample (ch, i)) >= 1.0e-30f)
                                            lastAudible = played + offset + i;
                            });
        played += static_cast<long long> (c.sampleRate);
    }
    expectHealthy (driver.findings, "silent tail");
    EXPECT_EQ (driver.findings.denormal, 0) << "denormal output samples in the tail";

    const double secondsToZero = static_cast<double> (lastAudible + 1) / c.sampleRate;
    std::printf ("[ tail     ] %d Hz %s: below 1e-30 after %.2f s of silence\n",
                 (int) c.sampleRate,
                 c.channels == 1 ? "mono" : "stereo",
                 secondsToZero);
    RecordProperty ("secondsToZero", std::to_string (secondsToZero));
    EXPECT_LT (played - lastAudible, bound) << "never went quiet";
    EXPECT_GE (played - lastAudible, quietNeeded) << "still above 1e-30 after " << boundSeconds << " s of silence";
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (AfterLoudInput,
                          HostSilentTail,
                          testing::Values (TailCase { 44100.0, 2 }, TailCase { 384000.0, 2 }, TailCase { 44100.0, 1 }),
                          [] (const testing::TestParamInfo<TailCase>& tested)
                          {
                              return std::string (tested.param.channels == 1 ? "Mono_" : "Stereo_")
                                     + std::to_string ((int) tested.param.sampleRate) + "Hz";
                          });

//==============================================================================
/** The cost of a long silent tail must not climb as the tail fades: values
    sliding into the denormal range slow ordinary arithmetic many times
    over. Thread CPU time per block, median over many blocks, early in the
    tail against late in it; the ratio is generous because other builds
    share the machine. */
class HostTailCost : public testing::TestWithParam<bool>
{
};

TEST_P (HostTailCost, DoesNotRiseAsTheTailFades)
{
    const bool feedbackAtMaximum = GetParam();
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    Driver driver (*plugin, 2, 9);
    ASSERT_TRUE (driver.setLayout());
    driver.prepare (rate, { block, false });
    driver.warmUp();

    driver.everythingOn();
    driver.set (reverbMixIndex, 1.0f);
    driver.play (static_cast<long long> (2.0 * rate), Automation::none, 1.0f);
    driver.set (feedbackIndex, feedbackAtMaximum ? 1.0f : 0.0f);

    constexpr double tailSeconds = 40.0, windowSeconds = 5.0;
    std::vector<double> early, late;
    driver.findings = {};
    driver.playSilence (static_cast<long long> (tailSeconds * rate),
                        [&] (long long offset, int, double cpu, const juce::AudioBuffer<float>&)
                        {
                            const double t = static_cast<double> (offset) / rate;
                            if (t < windowSeconds)
                                early.push_back (cpu);
                            else if (t >= tailSeconds - windowSeconds)
                                late.push_back (cpu);
                        });
    expectHealthy (driver.findings, "silent tail");

    // CPU seconds per second of audio.
    const double perSecond = rate / block;
    const double earlyCost = median (early) * perSecond, lateCost = median (late) * perSecond;
    std::printf ("[ tail cpu ] feedback %s: %.4f s per s early, %.4f s per s late (ratio %.2f)\n",
                 feedbackAtMaximum ? "max" : "0",
                 earlyCost,
                 lateCost,
                 lateCost / earlyCost);
    RecordProperty ("earlyCpuPerSecond", std::to_string (earlyCost));
    RecordProperty ("lateCpuPerSecond", std::to_string (lateCost));
    EXPECT_LT (lateCost, 2.0 * earlyCost) << "early " << earlyCost << ", late " << lateCost;
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (SilentInput,
                          HostTailCost,
                          testing::Bool(),
                          [] (const testing::TestParamInfo<bool>& tested)
                          { return std::string (tested.param ? "FeedbackAtMaximum" : "FeedbackOff"); });

//==============================================================================
/** Applies a factory preset through the hosted parameters, as a host would
    set them: choices and switches by their index, continuous values through
    the plug-in's own text parsing, which clamps to the range like the
    plug-in's preset manager does. */
void applyThroughHost (juce::AudioPluginInstance& plugin, const FactoryPreset& preset)
{
    for (const auto& [id, plain] : preset.params)
    {
        const int index = ParamIDs::hostIndexOf (id.toStdString());
        ASSERT_GE (index, 0) << id;
        auto& param = *plugin.getParameters()[index];
        const int values = discreteValues (param);
        float normalised;
        if (values > 0)
            normalised = std::clamp (std::round (plain), 0.0f, (float) (values - 1)) / (float) (values - 1);
        else
            normalised = param.getValueForText (juce::String (plain, 6));
        param.setValue (normalised);
    }
}

/** The plain value a hosted continuous parameter shows. */
double shownValue (juce::AudioProcessorParameter& p, float normalised)
{
    return p.getText (normalised, 100).getDoubleValue();
}

struct StateCase
{
    int preset; // -1: random values instead of a preset
    std::string name;
};

void PrintTo (const StateCase& c, std::ostream* out) { *out << c.name; }

std::vector<StateCase> stateCases()
{
    std::vector<StateCase> cases { { -1, "RandomValues" } };
    const auto bank = FactoryPresets::make();
    for (int i = 0; i < (int) bank.size(); ++i)
    {
        std::string name;
        for (auto ch : bank[(size_t) i].name.toStdString())
            if (std::isalnum ((unsigned char) ch))
                name += ch;
        cases.push_back ({ i, std::to_string (i) + "_" + name });
    }
    return cases;
}

class HostStateRecall : public testing::TestWithParam<StateCase>
{
};

TEST (HostFactoryBank, HoldsTwelvePresetsForTheHostToApply) { EXPECT_EQ (FactoryPresets::make().size(), 12u); }

TEST_P (HostStateRecall, SavesTheSameBytesAfterARestore)
{
    const auto& c = GetParam();
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 256);

    if (c.preset < 0)
    {
        ValueDealer dealer (*first, 321);
        for (int i = 0; i < ParamIDs::count; ++i)
            first->getParameters()[i]->setValue (dealer.next (i));
    }
    else
    {
        const auto preset = FactoryPresets::make()[(size_t) c.preset];
        applyThroughHost (*first, preset);

        // The preset must have arrived: every value it sets shows, clamped
        // to the parameter's range.
        for (const auto& [id, plain] : preset.params)
        {
            const int index = ParamIDs::hostIndexOf (id.toStdString());
            ASSERT_GE (index, 0) << id;
            auto& p = *first->getParameters()[index];
            if (const int values = discreteValues (p); values > 0)
            {
                EXPECT_NEAR (p.getValue() * (float) (values - 1), std::round (plain), 1.0e-4f) << id;
                continue;
            }
            const double low = shownValue (p, 0.0f), high = shownValue (p, 1.0f);
            EXPECT_NEAR (shownValue (p, p.getValue()), std::clamp ((double) plain, low, high), 1.0e-3 * (high - low))
                << id;
        }
    }

    hosted::processSilence (*first, 1024, 256);
    pumpMessages();

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages();
    second->prepareToPlay (48000.0, 256);
    hosted::processSilence (*second, 1024, 256);
    pumpMessages();

    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    EXPECT_EQ (saved, savedAgain) << "a restored instance saves " << savedAgain.getSize() << " bytes against "
                                  << saved.getSize();
    // The first host still holds the values it sent, before the plug-in
    // snapped them to each parameter's step.
    for (int i = 0; i < ParamIDs::count; ++i)
        EXPECT_NEAR (second->getParameters()[i]->getValue(), first->getParameters()[i]->getValue(), 1.0e-3f)
            << ParamIDs::hostOrder[(size_t) i];

    first->releaseResources();
    second->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (FactoryBank,
                          HostStateRecall,
                          testing::ValuesIn (stateCases()),
                          [] (const testing::TestParamInfo<StateCase>& tested) { return tested.param.name; });

//==============================================================================
/** The long run: random rates, layouts, block sizes and automation, with
    preparation again mid-stream and state saved and restored on the way,
    for MORVANE_SOAK_SECONDS of wall time. scripts/soak runs it. */
TEST (HostSoak, SurvivesRandomHostBehaviourForAsLongAsAsked)
{
    const char* text = std::getenv ("MORVANE_SOAK_SECONDS");
    const double seconds = text != nullptr ? std::atof (text) : 0.0;
    if (seconds <= 0.0)
        GTEST_SKIP() << "set MORVANE_SOAK_SECONDS to run the soak";

    const double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
    const int sizes[] = { 1, 2, 7, 32, 64, 512, 1024, 4096, 8192 };
    const auto seed = static_cast<juce::int64> (std::time (nullptr));
    juce::Random random (seed);
    RecordProperty ("seed", std::to_string (seed));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    long long samples = 0;
    long rounds = 0, reprepares = 0, restores = 0;

    while (std::chrono::steady_clock::now() < deadline && ! HasFailure())
    {
        const int channels = random.nextBool() ? 2 : 1;
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        Driver driver (*plugin, channels, random.nextInt64());
        ASSERT_TRUE (driver.setLayout());

        auto pickPlan = [&] { return BlockPlan { sizes[random.nextInt (9)], random.nextInt (3) == 0 }; };
        double rate = rates[random.nextInt (8)];
        driver.prepare (rate, pickPlan());
        driver.warmUp();
        driver.findings = {};

        for (int step = 0; step < 12 && std::chrono::steady_clock::now() < deadline; ++step)
        {
            std::ostringstream where;
            where << "seed " << seed << ", round " << rounds << ", step " << step << ", " << channels << " ch, " << rate
                  << " Hz, " << driver.plan.name();

            const auto length = static_cast<long long> ((0.2 + random.nextDouble()) * rate);
            const auto automation = static_cast<Automation> (random.nextInt (3));
            if (automation == Automation::none)
                driver.everythingOn();
            driver.play (length, automation, random.nextBool() ? 1.0f : 0.0f);
            ASSERT_TRUE (driver.findings.outputClean()) << where.str() << ": " << driver.findings.describe();
            if (allocwatch::available())
            {
                ASSERT_EQ (driver.findings.heap.total(), 2 * driver.findings.calls * wrapperAllocationsPerCall)
                    << where.str() << ": heap use in processBlock";
            }
            switch (random.nextInt (4))
            {
                case 0:
                    rate = rates[random.nextInt (8)];
                    driver.prepare (rate, pickPlan());
                    ++reprepares;
                    break;
                case 1:
                {
                    // Between calls, as a host restores a project while
                    // the transport runs; a second instance must save the
                    // same bytes.
                    juce::MemoryBlock state, again;
                    plugin->getStateInformation (state);
                    plugin->setStateInformation (state.getData(), (int) state.getSize());
                    auto copy = loadPlugin();
                    ASSERT_NE (copy, nullptr);
                    copy->setStateInformation (state.getData(), (int) state.getSize());
                    pumpMessages (5);
                    copy->getStateInformation (again);
                    ASSERT_EQ (state, again) << where.str() << ": restored state saves different bytes";
                    ++restores;
                    break;
                }
                default: break;
            }
        }
        samples += driver.findings.samples;
        plugin->releaseResources();
        ++rounds;
    }

    std::printf ("[ soak     ] seed %lld: %ld instances, %lld samples, %ld re-preparations, %ld state restores\n",
                 (long long) seed,
                 rounds,
                 samples,
                 reprepares,
                 restores);
}
} // namespace
