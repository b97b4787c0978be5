/*
 * Tests EchoEngine through process and the accessors it exposes: delay line sizes, the delay
 * smoother, the chaos walk and the reverbs. Most tests build controls with plainEcho so the output
 * is pure echo, then check delay lengths in samples, the glide between lengths, the feedback
 * limit, stereo routing, independence from block sizes, handling of non-finite input and odd
 * sample rates, and the output ceiling. Each test prepares its own engine, and several compare two
 * renders sample for sample.
 */
#include "core/dsp/EchoEngine.h"
#include "AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using TestHelpers::identical;
using TestHelpers::processInBlocks;

/** Echoes only: no dry signal, no regeneration, mono taps, no chaos or
    reverb, so every output sample can be traced to one input sample. */
EngineControls plainEcho (float delayMs)
{
    EngineControls c;
    c.syncEnabled = false;
    c.delayTimeMs = delayMs;
    c.feedback = 0.0f;
    c.mix = 1.0f;
    c.widthPercent = 0.0f;
    c.crossfeedPercent = 0.0f;
    c.chaosAmount = 0.0f;
    c.reverbMix = 0.0f;
    c.outputTrimDb = 0.0f;
    return c;
}

// Returns the index of the largest magnitude in [from, to); the strict comparison keeps the
// earliest of equal peaks, and an empty range returns from.
int peakIndex (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
            best = i;
    return best;
}

float peakLevel (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    return b.getMagnitude (channel, from, to - from);
}

// At 44.1 kHz two seconds is 88200 samples and the line holds one more, 88201. The longest delay
// target is two samples short of 88200, 88198, and a 0 ms time is raised to the one-sample
// minimum.
TEST (EchoEngineDelayLine, SizedForTwoSecondsAndLimitedTwoSamplesShort)
{
    EchoEngine engine;
    engine.prepare (44100.0, plainEcho (2000.0f));
    EXPECT_EQ (engine.getMaxDelaySamples(), 88200);
    EXPECT_EQ (engine.getDelayLineLength(), 88201);
    EXPECT_EQ (engine.delayTargetSamples (plainEcho (2000.0f)), 88198.0f);
    EXPECT_EQ (engine.delayTargetSamples (plainEcho (0.0f)), 1.0f);

    // An odd rate rounds the line up.
    engine.prepare (22050.5, plainEcho (2000.0f));
    // 2 × 22050.5 = 44101 exactly, so the maximum is 44101 samples.
    EXPECT_EQ (engine.getMaxDelaySamples(), 44101);
}

struct SyncCase
{
    double sampleRate;
    int division;
    double bpm;
    float expectedSamples;
};

TEST (EchoEngineDelayLine, SyncedTargetsFollowTempoAndDivision)
{
    // Expected lengths in samples: 24000 is 500 ms at 48 kHz, 66150 is 1500 ms at 44.1 kHz, and
    // the 4000 ms of the second row would be 176400 samples, clamped to the 88198 limit. The last
    // row works out to about 800 samples at 48 kHz.
    const SyncCase cases[] = {
        { 48000.0, 4, 120.0, 24000.0f }, // "1/4" with no tempo from the host
        { 44100.0, 0, 60.0, 88198.0f }, // 4000 ms: 2000 ms, then the line's limit
        { 44100.0, 3, 120.0, 66150.0f }, // "1/2." 1500 ms
        { 48000.0, 14, 300.0, 48000.0f * (100.0f * 0.6666667f * 0.25f * 0.001f) },
    };

    for (const auto& c : cases)
    {
        EchoEngine engine;
        auto controls = plainEcho (450.0f);
        controls.syncEnabled = true;
        controls.noteDivision = c.division;
        controls.bpm = c.bpm;
        engine.prepare (c.sampleRate, controls);
        EXPECT_NEAR (engine.delayTargetSamples (controls), c.expectedSamples, 0.02f)
            << "division " << c.division << " at " << c.bpm << " BPM";
    }
}

// The defaults start the smoother at the free 450 ms (19845 samples at 44.1 kHz) and glide to the
// synced 500 ms (22050 samples) in 4410 steps, 0.1 s; 4409 samples leave one step, and one more
// sample ends the glide.
TEST (EchoEngineGlide, DefaultInstanceGlidesFromFreeToSyncedLengthIn4410Steps)
{
    EchoEngine engine;
    EngineControls defaults; // sync on, "1/4", 450 ms free time, 120 BPM
    engine.prepare (44100.0, defaults);
    EXPECT_EQ (engine.getDelaySmoother().getCurrentValue(), 19845.0f);

    juce::AudioBuffer<float> block (2, 4409);
    block.clear();
    engine.process (block, defaults);
    EXPECT_TRUE (engine.getDelaySmoother().isSmoothing());
    EXPECT_EQ (engine.getDelaySmoother().getRemainingSteps(), 1);

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    engine.process (one, defaults);
    EXPECT_FALSE (engine.getDelaySmoother().isSmoothing());
    EXPECT_EQ (engine.getDelaySmoother().getCurrentValue(), 22050.0f);
}

// 7056 steps is 0.16 s at 44.1 kHz. Each check follows one 64-sample block, so the remaining count
// is the ramp length less 64.
TEST (EchoEngineGlide, SyncChangesAndEverythingAfterGlideOver7056Steps)
{
    EchoEngine engine;
    auto controls = plainEcho (300.0f);
    engine.prepare (44100.0, controls);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();

    // A plain time change before any sync change: 0.1 s.
    controls.delayTimeMs = 400.0f;
    engine.process (block, controls);
    EXPECT_EQ (engine.getDelaySmoother().getRemainingSteps(), 4410 - 64);

    // Turning sync on ends that glide at its target, then glides 0.16 s.
    controls.syncEnabled = true;
    engine.process (block, controls);
    EXPECT_EQ (engine.getDelaySmoother().getRampLengthInSteps(), 7056);
    EXPECT_EQ (engine.getDelaySmoother().getRemainingSteps(), 7056 - 64);

    // Later changes keep the longer glide until the next preparation.
    controls.noteDivision = 7;
    engine.process (block, controls);
    // A division change after the sync switch restarts the glide at the longer 7056-step length,
    // and only prepare returns it to 4410.
    EXPECT_EQ (engine.getDelaySmoother().getRemainingSteps(), 7056 - 64);

    engine.prepare (44100.0, controls);
    EXPECT_EQ (engine.getDelaySmoother().getRampLengthInSteps(), 4410);
}

// Feedback is clamped to 0.94, so 0.95 must render bit for bit like 0.94 while 0.93 differs. The
// 10 ms delay makes 8192 samples hold many repeats of the loop.
TEST (EchoEngineFeedback, AboveNinetyFourPercentActsAsNinetyFour)
{
    auto render = [] (float feedback)
    {
        EchoEngine engine;
        auto controls = plainEcho (10.0f);
        controls.feedback = feedback;
        controls.widthPercent = 30.0f;
        engine.prepare (44100.0, controls);
        auto buffer = TestHelpers::noise (2, 8192);
        engine.process (buffer, controls);
        return buffer;
    };

    EXPECT_TRUE (identical (render (0.95f), render (0.94f)));
    EXPECT_FALSE (identical (render (0.93f), render (0.94f)));
}

// With feedback 0 and input 1, the delay line stores 1 as 0.5, and once 441 samples have passed
// the wet output at mix 1 settles at that stored 0.5 on both channels.
TEST (EchoEngineFeedback, ConstantInputIsStoredSoftClippedAndSettlesAtHalf)
{
    EchoEngine engine;
    const auto controls = plainEcho (10.0f); // 441 samples
    engine.prepare (44100.0, controls);

    juce::AudioBuffer<float> ones (2, 4096);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 4096);
    engine.process (ones, controls);

    EXPECT_EQ (engine.delayLineSample (0, 100), 0.5f);
    EXPECT_EQ (engine.delayLineSample (1, 4000), 0.5f);
    EXPECT_NEAR (ones.getSample (0, 4095), 0.5f, 1.0e-5f);
    EXPECT_NEAR (ones.getSample (1, 4095), 0.5f, 1.0e-5f);
    // Nothing is heard before the delay has passed.
    EXPECT_LT (std::abs (ones.getSample (0, 300)), 1.0e-3f);
}

// At full width each echo lands on one side only, alternating from the right: echo k is checked
// within ±300 samples of k × 4410, with the quiet side at least 60 dB below and the peak within
// 250 samples of the expected time.
TEST (EchoEngineStereo, FullWidthPingPongsStartingOnTheOppositeSide)
{
    EchoEngine engine;
    auto controls = plainEcho (100.0f); // 4410 samples
    controls.widthPercent = 100.0f;
    controls.feedback = 0.8f;
    controls.delayTone = 1.0f;
    engine.prepare (44100.0, controls);

    auto buffer = TestHelpers::impulse (2, 4 * 4410 + 2000, true, false);
    engine.process (buffer, controls);

    for (int echo = 1; echo <= 3; ++echo)
    {
        const int from = echo * 4410 - 300, to = echo * 4410 + 300;
        const int loud = echo % 2 == 1 ? 1 : 0; // right, left, right...
        const float loudPeak = peakLevel (buffer, loud, from, to);
        const float quietPeak = peakLevel (buffer, 1 - loud, from, to);
        EXPECT_GT (loudPeak, 0.05f) << "echo " << echo;
        EXPECT_LT (quietPeak, loudPeak * 1.0e-3f) << "echo " << echo;
        EXPECT_NEAR (peakIndex (buffer, loud, from, to), echo * 4410, 250) << "echo " << echo;
    }
}

// At width 0 and width 50 the two channels must match exactly from sample 1000 on, while still
// carrying audible echoes.
TEST (EchoEngineStereo, ZeroAndHalfWidthGiveIdenticalChannels)
{
    for (float width : { 0.0f, 50.0f })
    {
        EchoEngine engine;
        auto controls = plainEcho (30.0f);
        controls.widthPercent = width;
        controls.feedback = 0.6f;
        engine.prepare (44100.0, controls);

        auto buffer = TestHelpers::impulse (2, 20000, true, false);
        engine.process (buffer, controls);

        EXPECT_GT (buffer.getMagnitude (1, 1000, 19000), 0.01f);
        for (int i = 1000; i < 20000; ++i)
            ASSERT_FLOAT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "width " << width << " at " << i;
    }
}

// With width 80 the wet channels differ, so a full crossfeed render must equal the straight render
// with left and right exchanged at every sample from 1 on.
TEST (EchoEngineStereo, FullCrossfeedSwapsTheWetChannels)
{
    auto render = [] (float crossfeed)
    {
        EchoEngine engine;
        auto controls = plainEcho (20.0f);
        controls.widthPercent = 80.0f;
        controls.feedback = 0.5f;
        controls.crossfeedPercent = crossfeed;
        engine.prepare (44100.0, controls);
        auto buffer = TestHelpers::impulse (2, 8000, true, false);
        engine.process (buffer, controls);
        return buffer;
    };

    const auto straight = render (0.0f);
    const auto swapped = render (100.0f);
    for (int i = 1; i < 8000; ++i)
    {
        ASSERT_FLOAT_EQ (straight.getSample (0, i), swapped.getSample (1, i));
        ASSERT_FLOAT_EQ (straight.getSample (1, i), swapped.getSample (0, i));
    }
}

// The mono engine's single channel must equal the mean of the stereo engine's two outputs when
// both stereo inputs carry the same noise, with a dry part at mix 0.6.
TEST (EchoEngineStereo, MonoBufferGetsTheMeanOfBothOutputs)
{
    auto controls = plainEcho (15.0f);
    controls.widthPercent = 70.0f;
    controls.feedback = 0.5f;
    controls.mix = 0.6f;

    const auto input = TestHelpers::noise (1, 6000);

    EchoEngine stereo;
    stereo.prepare (44100.0, controls);
    juce::AudioBuffer<float> pair (2, 6000);
    pair.copyFrom (0, 0, input, 0, 0, 6000);
    pair.copyFrom (1, 0, input, 0, 0, 6000);
    stereo.process (pair, controls);

    EchoEngine mono;
    mono.prepare (44100.0, controls);
    auto single = input;
    mono.process (single, controls);

    for (int i = 0; i < 6000; ++i)
        ASSERT_FLOAT_EQ (single.getSample (0, i), (pair.getSample (0, i) + pair.getSample (1, i)) * 0.5f) << i;
}

// A third channel must come back exactly as it went in.
TEST (EchoEngineStereo, ChannelsBeyondTheSecondAreLeftAlone)
{
    EchoEngine engine;
    const auto controls = plainEcho (5.0f);
    engine.prepare (44100.0, controls);
    auto buffer = TestHelpers::noise (3, 512);
    const auto before = buffer;
    engine.process (buffer, controls);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (2, i), before.getSample (2, i));
}

/** How a test cuts a stream into processing calls: one size throughout,
    or, with size 0, a size that changes at every call (empty calls
    included). */
struct BlockPlan
{
    const char* name;
    int size;
};

// The first plan, 512, serves as the reference the other plans are compared with.
constexpr BlockPlan blockPlans[] = {
    { "512", 512 }, { "1", 1 }, { "37", 37 }, { "64", 64 }, { "8192", 8192 }, { "changing", 0 },
};

/** Runs `input` through a fresh engine in the calls of `plan`. */
juce::AudioBuffer<float> renderInBlocks (const juce::AudioBuffer<float>& input,
                                         double sampleRate,
                                         const EngineControls& controls,
                                         BlockPlan plan,
                                         EchoEngine& engine)
{
    // The zeros make some calls empty; the nonzero sizes that follow them keep start advancing, so
    // the loop ends.
    static constexpr int changingSizes[] = { 1, 0, 300, 17, 2048, 511, 513, 0, 64, 1000, 7, 8192, 3 };
    // Each render prepares the engine afresh, so the caller may reuse an engine.
    engine.prepare (sampleRate, controls);
    juce::AudioBuffer<float> output (input);
    for (int start = 0, call = 0; start < output.getNumSamples(); ++call)
    {
        const int wanted = plan.size > 0 ? plan.size : changingSizes[call % std::size (changingSizes)];
        const int n = std::min (wanted, output.getNumSamples() - start);
        // The block borrows two channels of output's memory starting at start, so the engine
        // processes the output in place; input needs at least two channels.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
        engine.process (block, controls);
        start += n;
    }
    return output;
}

/** Noise for `loudSeconds`, then silence for `silentSeconds`. */
juce::AudioBuffer<float> noiseThenSilence (double sampleRate, double loudSeconds, double silentSeconds)
{
    // The loud part is truncated to whole samples, and only the samples after it are cleared.
    const auto loud = static_cast<int> (loudSeconds * sampleRate);
    const auto total = loud + static_cast<int> (silentSeconds * sampleRate);
    auto buffer = TestHelpers::noise (2, total);
    buffer.clear (loud, total - loud);
    return buffer;
}

// Every plan's render must match the 512-sample render exactly, in every scenario.
TEST (EchoEngineBlocks, OutputDoesNotDependOnBlockSize)
{
    // Everything but chaos, which steps once per block by design.
    EngineControls synced;
    synced.syncEnabled = true;
    synced.noteDivision = 9;
    synced.bpm = 133.0;
    synced.feedback = 0.7f;
    synced.delayTone = 0.4f;
    synced.mix = 0.5f;
    synced.widthPercent = 65.0f;
    synced.crossfeedPercent = 20.0f;
    synced.reverbOn = true;
    synced.reverbOnDry = true;
    synced.reverbMix = 0.3f;
    synced.reverbDecay = 2.0f;
    synced.outputTrimDb = 3.0f;

    // Long enough in silence for both plates' tail gates to fire: the
    // moment they clear their reverbs must not follow the host's blocks.
    EngineControls gated;
    gated.syncEnabled = false;
    gated.delayTimeMs = 40.0f;
    gated.feedback = 0.6f;
    gated.widthPercent = 70.0f;
    gated.crossfeedPercent = 20.0f;
    gated.delayTone = 0.4f;
    gated.reverbOn = true;
    gated.reverbOnDry = true;
    gated.reverbMix = 0.3f;

    struct Scenario
    {
        const char* what;
        double sampleRate;
        EngineControls controls;
        double loudSeconds, silentSeconds;
        bool gatesFire;
    };
    const Scenario scenarios[] = {
        { "synced, plates on, noise throughout", 48000.0, synced, 1.0, 0.0, false },
        { "short echo, plates on, into silence", 48000.0, gated, 0.5, 6.0, true },
        { "short echo, plates on, into silence, 44.1 kHz", 44100.0, gated, 0.3, 6.0, true },
        { "short echo, plates on, into silence, 8 kHz", 8000.0, gated, 0.3, 6.0, true },
    };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.what);
        const auto input = noiseThenSilence (s.sampleRate, s.loudSeconds, s.silentSeconds);

        EchoEngine reference;
        const auto expected = renderInBlocks (input, s.sampleRate, s.controls, blockPlans[0], reference);
        // The reference render also confirms the tail gates fired in exactly the scenarios that
        // expect it, so the comparison covers a gate firing.
        EXPECT_EQ (reference.getReverbs().isWetIdle() && reference.getReverbs().isDryIdle(), s.gatesFire);

        for (const auto& plan : blockPlans)
        {
            EchoEngine engine;
            const auto output = renderInBlocks (input, s.sampleRate, s.controls, plan, engine);
            EXPECT_TRUE (identical (expected, output)) << "blocks of " << plan.name;
        }
    }
}

// A zero-sample call must still pick up the sync change: a 7056-step ramp aimed at 22050 samples,
// 500 ms at 44.1 kHz.
TEST (EchoEngineBlocks, EmptyBlockStillTakesItsBlockSteps)
{
    EchoEngine engine;
    auto controls = plainEcho (100.0f);
    engine.prepare (44100.0, controls);
    controls.syncEnabled = true; // sync change seen by a 0-sample block
    juce::AudioBuffer<float> empty (2, 0);
    engine.process (empty, controls);
    EXPECT_EQ (engine.getDelaySmoother().getRampLengthInSteps(), 7056);
    EXPECT_EQ (engine.getDelaySmoother().getTargetValue(), 22050.0f);
}

TEST (EchoEngineBadInput, NonFiniteSamplesActAsSilence)
{
    EngineControls controls;
    controls.syncEnabled = false;
    controls.delayTimeMs = 20.0f;
    controls.feedback = 0.9f;
    controls.mix = 0.5f;
    controls.reverbMix = 0.5f;
    controls.reverbOnDry = true;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto poisoned = TestHelpers::noise (2, 20000);
    auto clean = poisoned;
    // From sample 3000 to 3299 both poisoned channels get NaN, +inf or -inf in turn, while the
    // clean copy holds zeros at the same samples.
    for (int i = 3000; i < 3300; ++i)
    {
        const float bad = (i % 3 == 0) ? nan : (i % 3 == 1 ? inf : -inf);
        poisoned.setSample (i % 2, i, bad);
        poisoned.setSample (1 - i % 2, i, bad);
        clean.setSample (0, i, 0.0f);
        clean.setSample (1, i, 0.0f);
    }

    auto run = [&] (juce::AudioBuffer<float> buffer)
    {
        EchoEngine engine;
        engine.prepare (44100.0, controls);
        return processInBlocks (buffer, 256, [&] (auto& b) { engine.process (b, controls); });
    };

    const auto fromPoisoned = run (poisoned);
    const auto fromClean = run (clean);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20000; ++i)
            ASSERT_TRUE (std::isfinite (fromPoisoned.getSample (ch, i))) << ch << ":" << i;
    // Matching the clean render bit for bit shows bad samples act as exact silence, including
    // through feedback 0.9 and the reverb on the dry path.
    EXPECT_TRUE (identical (fromPoisoned, fromClean));
}

// Noise at level 40, +12 dB trim and feedback 0.95 push the output far past full scale. Both
// channels must stay within 1.2, and the left must reach 1.2 exactly, so that is where the output
// is clamped.
TEST (EchoEngineOutput, StaysWithinTheLimitAtAnySetting)
{
    EngineControls controls;
    controls.syncEnabled = false;
    controls.delayTimeMs = 3.0f;
    controls.feedback = 0.95f;
    controls.mix = 1.0f;
    controls.reverbMix = 1.0f;
    controls.reverbOnDry = true;
    controls.outputTrimDb = 12.0f;

    EchoEngine engine;
    engine.prepare (96000.0, controls);
    auto loud = TestHelpers::noise (2, 20000, 40.0f);
    engine.process (loud, controls);
    EXPECT_LE (loud.getMagnitude (0, 20000), 1.2f);
    EXPECT_LE (loud.getMagnitude (1, 20000), 1.2f);
    EXPECT_FLOAT_EQ (loud.getMagnitude (0, 20000), 1.2f);
}
} // namespace

TEST (EchoEngineRates, RatesOutsideTheTestedRangePlayAsTheNearestTestedRate)
{
    // A rate from a damaged file or a broken host must neither throw while
    // the line is sized, nor overflow a length, nor allocate gigabytes.
    struct Case
    {
        double hostRate;
        double playedAt;
    };

    // Rates of zero or below play as 1 Hz, NaN plays as 44.1 kHz, and rates above 768 kHz,
    // infinity included, play as 768 kHz.
    const Case cases[] = {
        { 0.0, 1.0 },
        { -48000.0, 1.0 },
        { std::numeric_limits<double>::quiet_NaN(), 44100.0 },
        { 1.0, 1.0 },
        { 768000.0, 768000.0 },
        { 1.4e6, 768000.0 },
        { 6.0e8, 768000.0 },
        { 2147483647.0, 768000.0 },
        { std::numeric_limits<double>::infinity(), 768000.0 },
        { std::numeric_limits<double>::max(), 768000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostRate);
        auto controls = plainEcho (500.0f);
        controls.mix = 0.5f;
        controls.feedback = 0.6f;
        controls.chaosAmount = 1.0f;
        controls.reverbMix = 0.5f;

        EchoEngine engine;
        engine.prepare (c.hostRate, controls);
        EXPECT_EQ (engine.getSampleRate(), c.playedAt);
        // The line is max(3, ceil(2 × rate)) samples: 3 at 1 Hz and 1536000 at 768 kHz.
        EXPECT_EQ (engine.getMaxDelaySamples(), std::max (3, static_cast<int> (std::ceil (2.0 * c.playedAt))));

        juce::AudioBuffer<float> buffer (2, 1024);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, i % 64 == 0 ? 1.0f : 0.0f), buffer.setSample (1, i, 0.25f);

        engine.process (buffer, controls);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << " " << i;
    }
}
