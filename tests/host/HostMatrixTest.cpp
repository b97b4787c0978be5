// The built plug-in under the conditions the strictest plug-in validators
// use: every common sample rate from 8 kHz to 384 kHz and the lowest rates
// the plug-in API allows, block sizes from 1 to
// 8192 and a size that changes at every call (empty calls included), mono
// and stereo, preparation again mid-stream and automation of every
// parameter every 32 samples. Each case checks that the output stays finite
// and within the +-1.2 limit and that no processing call touches the heap.
// The silent tail (HostTailTest.cpp) and state recall (HostStateTest.cpp)
// use the same driver (HostDriver.h).

#include "HostDriver.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using namespace hostdriver;
using hosted::loadPlugin;
using hosted::pumpMessages;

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

    driver.setPlain (ParamIDs::chaosAmount, 0.0f);
    driver.setPlain (ParamIDs::syncEnabled, 0.0f);
    driver.setPlain (ParamIDs::delayTime, 40.0f);
    driver.setPlain (ParamIDs::feedback, 0.6f);
    driver.setPlain (ParamIDs::width, 70.0f);
    driver.setPlain (ParamIDs::crossfeed, 20.0f);
    driver.setPlain (ParamIDs::delayTone, 0.4f);
    driver.setPlain (ParamIDs::reverbOn, 1.0f);
    driver.setPlain (ParamIDs::reverbOnDry, 1.0f);
    driver.setPlain (ParamIDs::reverbMix, 0.3f);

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
} // namespace
