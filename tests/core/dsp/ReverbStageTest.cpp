#include "core/dsp/ReverbStage.h"
#include "AudioTestHelpers.h"
#include "core/dsp/EchoEngine.h"
#include "core/dsp/OutputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace
{
/** Dry signal plus the dry plate only: mix 0 silences the echoes, so what
    is heard besides the input is the dry reverb at `reverbMix`. */
EngineControls dryPlateOnly (float reverbMix)
{
    EngineControls c;
    c.syncEnabled = false;
    c.delayTimeMs = 300.0f;
    c.mix = 0.0f;
    c.reverbOn = true;
    c.reverbOnDry = true;
    c.reverbMix = reverbMix;
    c.reverbDecay = 2.0f;
    c.reverbTone = 0.4f;
    c.reverbWidth = 0.8f;
    return c;
}

/** A plate set up the way the engine sets up its own at preparation. */
void prepareLikeTheEngine (juce::Reverb& reverb, double sampleRate)
{
    reverb.setSampleRate (sampleRate);
    juce::Reverb::Parameters p;
    p.roomSize = 0.65f;
    p.damping = 0.3f;
    p.width = 0.9f;
    p.freezeMode = 0.0f;
    reverb.setParameters (p);
    reverb.reset();
}

TEST (ReverbMapping, DecayToneAndWidthMapIntoTheLibrarysRanges)
{
    struct Case
    {
        float decay, tone, width;
        float roomSize, damping, outWidth;
    };
    const Case cases[] = {
        { 0.5f, 0.0f, 1.0f, 0.1f, 1.0f, 1.0f },    { 0.59f, 0.3f, 0.5f, 0.1f, 0.7f, 0.5f },
        { 2.55f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f },   { 4.902f, 0.5f, 1.3f, 0.98f, 0.5f, 1.0f },
        { 5.0f, -0.2f, -1.0f, 0.98f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto p = ReverbStage::mapParameters (c.decay, c.tone, c.width);
        EXPECT_NEAR (p.roomSize, c.roomSize, 1.0e-5f) << "decay " << c.decay;
        EXPECT_NEAR (p.damping, c.damping, 1.0e-6f) << "tone " << c.tone;
        EXPECT_EQ (p.width, c.outWidth) << "width " << c.width;
        EXPECT_EQ (p.wetLevel, 1.0f);
        EXPECT_EQ (p.dryLevel, 0.0f);
        EXPECT_EQ (p.freezeMode, 0.0f);
    }
}

TEST (OutputStage, TrimGainsAndTheHardLimit)
{
    EXPECT_NEAR (OutputStage::trimGain (12.0f), 3.981f, 0.001f);
    EXPECT_NEAR (OutputStage::trimGain (-12.0f), 0.2512f, 0.0001f);
    EXPECT_EQ (OutputStage::trimGain (0.0f), 1.0f);
    EXPECT_EQ (OutputStage::trimGain (40.0f), OutputStage::trimGain (12.0f));
    EXPECT_EQ (OutputStage::limit (1.5f), 1.2f);
    EXPECT_EQ (OutputStage::limit (-7.0f), -1.2f);
    EXPECT_EQ (OutputStage::limit (0.25f), 0.25f);

    // Through the engine: with mix 0 and no reverb the output is the input
    // times the trim, held within +-1.2.
    struct Case
    {
        float trimDb, input, expected;
    };
    for (auto c : { Case { 12.0f, 0.1f, 0.3981f },
                    Case { -12.0f, 0.1f, 0.02512f },
                    Case { 12.0f, 0.9f, 1.2f },
                    Case { 12.0f, -0.9f, -1.2f },
                    Case { 0.0f, 5.0f, 1.2f } })
    {
        auto controls = dryPlateOnly (0.0f);
        controls.outputTrimDb = c.trimDb;
        EchoEngine engine;
        engine.prepare (44100.0, controls);
        juce::AudioBuffer<float> buffer (2, 16);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), c.input, 16);
        engine.process (buffer, controls);
        EXPECT_NEAR (buffer.getSample (0, 15), c.expected, 1.0e-4f) << c.trimDb << " dB, input " << c.input;
    }
}

TEST (ReverbStageInEngine, DryPlateAddsOnTopOfTheDryInputScaledByReverbMix)
{
    const auto controls = dryPlateOnly (0.5f);
    EchoEngine engine;
    engine.prepare (48000.0, controls);

    const auto input = TestHelpers::noise (2, 9000);
    auto output = TestHelpers::processInBlocks (input, 512, [&] (auto& b) { engine.process (b, controls); });

    juce::Reverb reference;
    prepareLikeTheEngine (reference, 48000.0);
    reference.setParameters (ReverbStage::mapParameters (2.0f, 0.4f, 0.8f));
    for (int i = 0; i < 9000; ++i)
    {
        float l = input.getSample (0, i), r = input.getSample (1, i);
        reference.processStereo (&l, &r, 1);
        ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i) + 0.5f * l, 1.0e-6f) << i;
        ASSERT_NEAR (output.getSample (1, i), input.getSample (1, i) + 0.5f * r, 1.0e-6f) << i;
    }
}

TEST (ReverbStageInEngine, IdleReverbsLeaveTheEchoesAlone)
{
    auto render = [] (bool on, bool onDry, float reverbMix)
    {
        EngineControls c;
        c.syncEnabled = false;
        c.delayTimeMs = 40.0f;
        c.feedback = 0.6f;
        c.mix = 0.7f;
        c.reverbOn = on;
        c.reverbOnDry = onDry;
        c.reverbMix = reverbMix;
        EchoEngine engine;
        engine.prepare (44100.0, c);
        auto b = TestHelpers::noise (2, 10000);
        engine.process (b, c);
        return b;
    };

    const auto untouched = render (false, false, 0.0f);
    EXPECT_TRUE (TestHelpers::identical (untouched, render (false, true, 0.8f))); // plate off
    EXPECT_TRUE (TestHelpers::identical (untouched, render (true, true, 0.0f))); // mix 0
    EXPECT_TRUE (TestHelpers::identical (untouched, render (true, true, 0.0001f))); // at the threshold
    EXPECT_FALSE (TestHelpers::identical (untouched, render (true, false, 0.3f)));
}

TEST (ReverbStageInEngine, TailResumesWhereItStopped)
{
    auto controls = dryPlateOnly (1.0f);
    EchoEngine engine;
    engine.prepare (44100.0, controls);

    // Ring the plate with an impulse, then let it run 0.3 s.
    auto ring = TestHelpers::impulse (2, 13230);
    engine.process (ring, controls);

    // A second of silence with the plate off: nothing is heard...
    controls.reverbOn = false;
    juce::AudioBuffer<float> off (2, 44100);
    off.clear();
    engine.process (off, controls);
    EXPECT_EQ (off.getMagnitude (0, 44100), 0.0f);

    // ...and switching it on again continues the tail, as if no time had
    // passed.
    controls.reverbOn = true;
    juce::AudioBuffer<float> resumed (2, 4410);
    resumed.clear();
    engine.process (resumed, controls);

    juce::Reverb reference;
    prepareLikeTheEngine (reference, 44100.0);
    reference.setParameters (
        ReverbStage::mapParameters (controls.reverbDecay, controls.reverbTone, controls.reverbWidth));
    for (int i = 0; i < 13230 + 4410; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        reference.processStereo (&l, &r, 1);
        if (i >= 13230)
        {
            ASSERT_NEAR (resumed.getSample (0, i - 13230), l, 1.0e-6f) << i;
        }
    }
    EXPECT_GT (resumed.getMagnitude (0, 0, 100), 1.0e-3f);
}

/** Time for the dry plate's impulse response to fall 30 dB, from its
    backward-integrated energy (Schroeder's decay curve), which is smooth
    enough to compare rates sample by sample. */
double decayTimeSeconds (double sampleRate)
{
    auto controls = dryPlateOnly (1.0f);
    controls.reverbDecay = 2.5f;
    EchoEngine engine;
    engine.prepare (sampleRate, controls);

    const int length = static_cast<int> (sampleRate * 4.0);
    auto buffer = TestHelpers::impulse (2, length);
    engine.process (buffer, controls);

    // Sample 0 holds the dry impulse itself; the reverb is what follows.
    std::vector<double> remaining (static_cast<size_t> (length), 0.0);
    double sum = 0.0;
    for (int i = length - 1; i >= 1; --i)
    {
        const auto x = static_cast<double> (buffer.getSample (0, i));
        sum += x * x;
        remaining[static_cast<size_t> (i)] = sum;
    }

    const double threshold = remaining[1] * 1.0e-3; // -30 dB
    for (int i = 1; i < length; ++i)
        if (remaining[static_cast<size_t> (i)] < threshold)
            return i / sampleRate;
    return length / sampleRate;
}

TEST (ReverbStageInEngine, DecayTimeDoesNotDependOnTheHostRate)
{
    const double at44 = decayTimeSeconds (44100.0);
    const double at96 = decayTimeSeconds (96000.0);
    RecordProperty ("decay_44k1_s", juce::String (at44, 3).toStdString());
    RecordProperty ("decay_96k_s", juce::String (at96, 3).toStdString());
    std::cout << "[ measured ] -30 dB decay: " << at44 << " s at 44.1 kHz, " << at96 << " s at 96 kHz\n";
    EXPECT_GT (at44, 0.2);
    EXPECT_NEAR (at96 / at44, 1.0, 0.05);
}
} // namespace

namespace
{
/** Runs the stage over echoes (l, r) and input (dl, dr) and leaves what
    the plates add in place: the echoes with the wet plate blended in, the
    dry plate's share in (dl, dr). */
void runStage (ReverbStage& stage,
               const ReverbStage::Activity& active,
               float* l,
               float* r,
               float* dl,
               float* dr,
               int numSamples)
{
    stage.process (active, l, r, dl, dr, numSamples);
    std::copy (stage.getDryReverb (0), stage.getDryReverb (0) + numSamples, dl);
    std::copy (stage.getDryReverb (1), stage.getDryReverb (1) + numSamples, dr);
}

/** Plays loud noise into the wet plate for a second, then silence, and
    returns the largest output magnitude in each second of silence. */
std::vector<float> tailLevels (double sampleRate, float decay, float tone, float width, int seconds)
{
    ReverbStage stage;
    stage.prepare (sampleRate);
    stage.updateParameters (ReverbStage::mapParameters (decay, tone, width));
    const auto active = ReverbStage::activity (true, true, 1.0f);
    constexpr int run = 512;
    std::vector<float> wetL (run), wetR (run), dryL (run), dryR (run);
    juce::Random random (3);
    const auto perSecond = static_cast<int> (sampleRate) / run;
    for (int block = 0; block < perSecond; ++block)
    {
        for (auto* channel : { &wetL, &wetR, &dryL, &dryR })
            for (auto& x : *channel)
                x = 2.0f * random.nextFloat() - 1.0f;
        runStage (stage, active, wetL.data(), wetR.data(), dryL.data(), dryR.data(), run);
    }
    std::vector<float> levels;
    for (int second = 0; second < seconds; ++second)
    {
        float level = 0.0f;
        for (int block = 0; block < perSecond; ++block)
        {
            for (auto* channel : { &wetL, &wetR, &dryL, &dryR })
                std::fill (channel->begin(), channel->end(), 0.0f);
            runStage (stage, active, wetL.data(), wetR.data(), dryL.data(), dryR.data(), run);
            for (auto* channel : { &wetL, &wetR, &dryL, &dryR })
                for (auto x : *channel)
                    level = std::max (level, std::abs (x));
        }
        levels.push_back (level);
    }
    return levels;
}
} // namespace

// The library's reverb rounds its states to a grid that leaves its comb
// filters ringing in limit cycles at 1e-6 to 3e-5 for ever; the tail gate
// must bring every setting to exact zero and keep it there.
TEST (ReverbTail, DiesOutToExactZeroInSilence)
{
    struct Case
    {
        double sampleRate;
        float decay, tone, width;
    };
    const Case cases[] = {
        { 44100.0, 0.1f, 0.0f, 0.0f }, { 44100.0, 2.0f, 0.5f, 1.0f }, { 44100.0, 5.0f, 0.0f, 0.0f },
        { 44100.0, 5.0f, 1.0f, 1.0f }, { 8000.0, 5.0f, 1.0f, 1.0f },  { 384000.0, 5.0f, 1.0f, 1.0f },
    };
    constexpr int seconds = 30;
    for (const auto& c : cases)
    {
        const auto levels = tailLevels (c.sampleRate, c.decay, c.tone, c.width, seconds);
        const auto firstZero = std::find (levels.begin(), levels.end(), 0.0f);
        const auto describe = [&]
        {
            std::ostringstream out;
            out << c.sampleRate << " Hz, decay " << c.decay << ", tone " << c.tone << ", width " << c.width
                << ": peak per second of silence";
            for (auto level : levels)
                out << " " << level;
            return out.str();
        };
        ASSERT_NE (firstZero, levels.end()) << describe();
        EXPECT_LE (firstZero - levels.begin(), 25) << describe();
        EXPECT_TRUE (std::all_of (firstZero, levels.end(), [] (float level) { return level == 0.0f; })) << describe();
        // An audible tail is never cut: the second before the silence was
        // already below the gate's floor or still decaying towards it.
        EXPECT_GT (levels.front(), ReverbStage::tailFloor) << describe();
    }
}

TEST (ReverbTail, WakesForNewInputAfterFallingSilent)
{
    ReverbStage stage;
    stage.prepare (48000.0);
    stage.updateParameters (ReverbStage::mapParameters (5.0f, 1.0f, 1.0f));
    const auto active = ReverbStage::activity (true, true, 1.0f);
    std::vector<float> l (512), r (512), dl (512), dr (512);
    auto runBlocks = [&] (int blocks, float impulse)
    {
        float level = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            for (auto* channel : { &l, &r, &dl, &dr })
                std::fill (channel->begin(), channel->end(), 0.0f);
            l[0] = dl[0] = impulse;
            runStage (stage, active, l.data(), r.data(), dl.data(), dr.data(), 512);
            for (auto* channel : { &l, &r, &dl, &dr })
                for (auto x : *channel)
                    level = std::max (level, std::abs (x));
        }
        return level;
    };

    runBlocks (1, 1.0f);
    runBlocks (48000 * 30 / 512, 0.0f);
    ASSERT_TRUE (stage.isWetIdle() && stage.isDryIdle());
    EXPECT_GT (runBlocks (1, 1.0f) + runBlocks (20, 0.0f), 1.0e-3f);
    EXPECT_FALSE (stage.isWetIdle() || stage.isDryIdle());
}
