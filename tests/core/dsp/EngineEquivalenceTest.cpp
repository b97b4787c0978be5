#include "AudioTestHelpers.h"
#include "core/dsp/ChaosWalk.h"
#include "core/dsp/EchoEngine.h"
#include "core/dsp/FastSine.h"
#include "core/dsp/LinearSmoother.h"
#include "core/dsp/NoteDivision.h"
#include "core/dsp/ReverbStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace
{
float librarySine (float x) { return std::sin (x); }

/** The library's sine, one unit in the last place high: a perturbation of
    the size of single-precision rounding, at every sample. */
float librarySineOneUlpHigh (float x) { return std::nextafter (std::sin (x), std::numeric_limits<float>::infinity()); }

/** The engine as its behaviour reads, one sample at a time: every value
    recomputed at every sample, the reverbs' parameters compared and their
    processing called per sample. EchoEngine runs the same steps in block
    passes for speed; these tests hold it to this reading. `Sine` is the
    drift LFOs' sine. */
template <float (*Sine) (float)>
class LiteralEngine
{
public:
    void prepare (double newSampleRate, int numInputChannels, const EngineControls& controls)
    {
        sampleRate = newSampleRate;
        // Two seconds, and never less than the three samples that leave the
        // longest delay (two samples short of the line) at least one sample.
        maxDelaySamples = std::max (3, static_cast<int> (std::ceil (2.0 * sampleRate)));
        delayBuffer.setSize (std::max (2, numInputChannels), maxDelaySamples + 1);
        delayBuffer.clear();
        writeIndex = 0;
        lfoPhase[0] = lfoPhase[1] = 0.0;
        for (int k = 0; k < 2; ++k)
            lfoPhaseIncrement[k] = juce::MathConstants<double>::twoPi * lfoRateHz[k] / sampleRate;

        // The plates are tuned for no lower rate than the one at which the
        // library's shortest delay still holds a sample.
        for (auto* r : { &wetReverb, &dryReverb })
            r->setSampleRate (std::max (sampleRate, ReverbStage::lowestPlateRate));
        wetParams.roomSize = 0.65f;
        wetParams.damping = 0.3f;
        wetParams.width = 0.9f;
        wetParams.freezeMode = 0.0f;
        wetReverb.setParameters (wetParams);
        wetReverb.reset();
        dryParams = wetParams;
        dryReverb.setParameters (dryParams);
        dryReverb.reset();

        setTone (controls.delayTone);
        lp1[2] = lp1[3] = 0.0f;
        for (auto& s : lp2)
            s = 0.0f;

        chaos.prepare (sampleRate);
        smoother.reset (sampleRate, 0.1);
        const float freeLength = static_cast<float> (sampleRate) * (controls.delayTimeMs * 0.001f);
        smoother.setCurrentAndTargetValue (std::clamp (freeLength, 1.0f, static_cast<float> (maxDelaySamples - 2)));
        lastSync = controls.syncEnabled;
    }

    void process (juce::AudioBuffer<float>& buffer, const EngineControls& controls)
    {
        juce::ScopedNoDenormals noDenormals;

        const float ms = controls.syncEnabled ? NoteDivision::getNoteDivisionMs (controls.noteDivision, controls.bpm)
                                              : controls.delayTimeMs;
        const auto maxDelay = static_cast<float> (maxDelaySamples - 2);
        const float target = std::clamp (static_cast<float> (sampleRate) * (ms * 0.001f), 1.0f, maxDelay);
        if (controls.syncEnabled != lastSync)
        {
            smoother.reset (sampleRate, 0.16);
            lastSync = controls.syncEnabled;
        }
        smoother.setTargetValue (target);

        const float fb = std::clamp (controls.feedback, 0.0f, 0.94f);
        const float w = std::clamp (controls.widthPercent / 100.0f, 0.0f, 1.0f);
        const float cf = std::clamp (controls.crossfeedPercent / 100.0f, 0.0f, 1.0f);
        const float mix = std::clamp (controls.mix, 0.0f, 1.0f);
        setTone (controls.delayTone);
        chaos.stepBlock (controls.chaosAmount, controls.chaosMode);

        if (buffer.getNumChannels() < 1)
            return;

        const bool stereo = buffer.getNumChannels() > 1;
        const int n = maxDelaySamples + 1;
        const auto sr = static_cast<float> (sampleRate);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float d = std::clamp (smoother.getNextValue(), 1.0f, maxDelay);
            const float drift =
                Sine (static_cast<float> (lfoPhase[0])) * 0.002f + Sine (static_cast<float> (lfoPhase[1])) * 0.0005f;
            const float base = sr * drift + d;
            const float c = chaos.nextOffset();
            const float delayA = std::clamp (base + 0.25f * c, 1.0f, maxDelay);
            const float delayB = std::clamp (base + c, 1.0f, maxDelay);

            const float aL = read (0, delayA, n), aR = read (1, delayA, n);
            const float bL = read (0, delayB, n), bR = read (1, delayB, n);

            const float inL = finiteOrZero (buffer.getSample (0, i));
            const float inR = stereo ? finiteOrZero (buffer.getSample (1, i)) : inL;

            const float xL = (1.0f - w) * aL + w * aR;
            const float xR = (1.0f - w) * aR + w * aL;
            lp1[0] = flush (g * xL + a * lp1[0]);
            lp1[1] = flush (g * xR + a * lp1[1]);
            lp2[0] = flush (g * lp1[0] + a * lp2[0]);
            lp2[1] = flush (g * lp1[1] + a * lp2[1]);
            const float vL = fb * lp2[0] + inL;
            const float vR = fb * lp2[1] + inR;
            delayBuffer.setSample (0, writeIndex, vL / (1.0f + std::abs (vL)));
            delayBuffer.setSample (1, writeIndex, vR / (1.0f + std::abs (vR)));

            const float yL = (1.0f - w) * bL + w * bR;
            const float yR = (1.0f - w) * bR + w * bL;
            lp1[2] = flush (g * yL + a * lp1[2]);
            lp1[3] = flush (g * yR + a * lp1[3]);
            lp2[2] = flush (g * lp1[2] + a * lp2[2]);
            lp2[3] = flush (g * lp1[3] + a * lp2[3]);
            const float mid = (lp2[2] + lp2[3]) * 0.5f;
            const float side = (lp2[2] - lp2[3]) * 0.5f * w;
            float wetL = (1.0f - cf) * (mid + side) + cf * (mid - side);
            float wetR = (1.0f - cf) * (mid - side) + cf * (mid + side);

            const auto p = ReverbStage::mapParameters (controls.reverbDecay, controls.reverbTone, controls.reverbWidth);
            if (std::memcmp (&p, &wetParams, sizeof p) != 0)
            {
                wetParams = p;
                wetReverb.setParameters (p);
            }
            if (std::memcmp (&p, &dryParams, sizeof p) != 0)
            {
                dryParams = p;
                dryReverb.setParameters (p);
            }
            float dryRevL = 0.0f, dryRevR = 0.0f;
            const float rm = std::clamp (controls.reverbMix, 0.0f, 1.0f);
            if (controls.reverbOn && rm > 0.0001f)
            {
                float l = wetL, r = wetR;
                wetReverb.processStereo (&l, &r, 1);
                wetL = (1.0f - rm) * wetL + rm * l;
                wetR = (1.0f - rm) * wetR + rm * r;
                if (controls.reverbOnDry)
                {
                    l = inL;
                    r = inR;
                    dryReverb.processStereo (&l, &r, 1);
                    dryRevL = rm * l;
                    dryRevR = rm * r;
                }
            }

            lp1[0] = flush (g * (xL + 1.0e-24f) + a * lp1[0]);
            lp2[0] = flush (g * lp1[0] + a * lp2[0]);
            lp1[1] = flush (g * (xR - 1.0e-24f) + a * lp1[1]);
            lp2[1] = flush (g * lp1[1] + a * lp2[1]);

            float outL = inL * (1.0f - mix) + wetL * mix + dryRevL;
            float outR = inR * (1.0f - mix) + wetR * mix + dryRevR;
            const float gain = std::pow (10.0f, std::clamp (controls.outputTrimDb, -12.0f, 12.0f) * 0.05f);
            outL = std::clamp (outL * gain, -1.2f, 1.2f);
            outR = std::clamp (outR * gain, -1.2f, 1.2f);

            if (stereo)
            {
                buffer.setSample (0, i, outL);
                buffer.setSample (1, i, outR);
            }
            else
            {
                buffer.setSample (0, i, (outL + outR) * 0.5f);
            }

            for (int k = 0; k < 2; ++k)
            {
                lfoPhase[k] += lfoPhaseIncrement[k];
                if (lfoPhase[k] > juce::MathConstants<double>::twoPi)
                    lfoPhase[k] -= juce::MathConstants<double>::twoPi;
            }
            if (++writeIndex >= n)
                writeIndex = 0;
        }

        for (int k = 0; k < 2; ++k)
            if (! std::isfinite (lp1[k]))
                lp1[k] = 0.0f;
        lp1[2] = flush (lp1[2]);
        lp1[3] = flush (lp1[3]);
        for (auto& s : lp2)
            s = flush (s);
        chaos.endBlock();
    }

    ChaosWalk chaos;

private:
    static float flush (float x)
    {
        const float m = std::abs (x);
        return (m >= 1.0e-20f && m <= std::numeric_limits<float>::max()) ? x : 0.0f;
    }

    static float finiteOrZero (float x) { return std::isfinite (x) ? x : 0.0f; }

    float read (int channel, float delay, int length) const
    {
        auto p = static_cast<float> (writeIndex) - delay;
        while (p < 0.0f)
            p += static_cast<float> (length);
        if (p >= static_cast<float> (length))
            p = std::fmod (p, static_cast<float> (length));
        const int i0 = static_cast<int> (p);
        const int i1 = i0 + 1 >= length ? 0 : i0 + 1;
        const float f = p - static_cast<float> (i0);
        const float s0 = delayBuffer.getSample (channel, i0), s1 = delayBuffer.getSample (channel, i1);
        return s0 + f * (s1 - s0);
    }

    void setTone (float tone)
    {
        const float cutoff = 1000.0f * std::pow (14.0f, std::clamp (tone, 0.0f, 1.0f));
        a = std::exp (-juce::MathConstants<float>::twoPi * cutoff / static_cast<float> (sampleRate));
        g = 1.0f - a;
        lp1[0] = std::clamp (lp1[0], -1.0f, 1.0f);
        lp1[1] = std::clamp (lp1[1], -1.0f, 1.0f);
    }

    double sampleRate = 44100.0;
    int maxDelaySamples = 0;
    juce::AudioBuffer<float> delayBuffer;
    int writeIndex = 0;
    const double lfoRateHz[2] { 0.5, 2.0 };
    double lfoPhase[2] {}, lfoPhaseIncrement[2] {};
    float g = 1.0f, a = 0.0f;
    float lp1[4] {}, lp2[4] {};
    LinearSmoother smoother;
    bool lastSync = false;
    juce::Reverb wetReverb, dryReverb;
    juce::Reverb::Parameters wetParams, dryParams;
};

EngineControls everythingOn()
{
    EngineControls c;
    c.chaosAmount = 1.0f;
    c.chaosMode = 1;
    c.reverbOn = true;
    c.reverbOnDry = true;
    c.reverbMix = 0.5f;
    c.mix = 0.5f;
    return c;
}

EngineControls busy()
{
    EngineControls c;
    c.syncEnabled = false;
    c.delayTimeMs = 3.0f;
    c.feedback = 0.95f;
    c.delayTone = 0.1f;
    c.widthPercent = 30.0f;
    c.crossfeedPercent = 40.0f;
    c.chaosAmount = 0.3f;
    c.mix = 0.8f;
    c.reverbMix = 1.0f;
    c.reverbDecay = 4.0f;
    c.reverbTone = 0.8f;
    c.reverbWidth = 0.3f;
    c.outputTrimDb = 9.0f;
    return c;
}

/** The controls of block `index`: a fixed set, or one that moves every
    block (delay, sync, reverb parameters, mix and trim), as automation and
    presets do. */
using Schedule = std::function<EngineControls (int index)>;

Schedule fixed (EngineControls c)
{
    return [c] (int) { return c; };
}

Schedule automated()
{
    return [] (int index)
    {
        auto c = everythingOn();
        c.syncEnabled = (index / 7) % 2 == 0;
        c.noteDivision = index % 16;
        c.bpm = 80.0 + index;
        c.delayTimeMs = 20.0f + 13.0f * static_cast<float> (index % 11);
        c.reverbDecay = 0.3f + 0.2f * static_cast<float> (index % 5);
        c.reverbOn = index % 9 != 0;
        c.reverbOnDry = index % 4 != 1;
        c.reverbMix = index % 6 == 0 ? 0.0f : 0.1f * static_cast<float> (index % 10);
        c.mix = 0.1f * static_cast<float> (index % 11);
        c.outputTrimDb = static_cast<float> (index % 25) - 12.0f;
        c.chaosMode = index % 2;
        c.chaosAmount = index % 3 == 0 ? 0.0f : 0.5f;
        return c;
    };
}

struct Scenario
{
    const char* what;
    double sampleRate;
    int numChannels;
    float inputLevel;
    Schedule controls;
};

std::vector<Scenario> scenarios()
{
    return {
        { "defaults", 48000.0, 2, 0.5f, fixed (EngineControls {}) },
        { "everything on", 48000.0, 2, 0.5f, fixed (everythingOn()) },
        { "short loud busy loop, clipping", 44100.0, 2, 3.0f, fixed (busy()) },
        { "mono", 96000.0, 1, 0.5f, fixed (everythingOn()) },
        { "automated every block", 44100.0, 2, 0.5f, automated() },
    };
}

/** Noise with a few samples a host should never send. */
juce::AudioBuffer<float> input (int numChannels, int numSamples, float level)
{
    auto b = TestHelpers::noise (numChannels, numSamples, level, 7);
    b.setSample (0, 1234, std::numeric_limits<float>::quiet_NaN());
    b.setSample (numChannels - 1, 2345, std::numeric_limits<float>::infinity());
    return b;
}

/** Runs both engines over the same input in the same blocks; the block
    sizes cycle through `blockSizes`, including an empty block. */
template <typename Reference>
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> runBoth (const Scenario& s, int numSamples)
{
    static constexpr int blockSizes[] = { 512, 1, 0, 300, 17, 2048, 256, 64, 1000, 8192 };

    EchoEngine engine;
    Reference reference;
    engine.prepare (s.sampleRate, s.controls (0));
    reference.prepare (s.sampleRate, s.numChannels, s.controls (0));
    engine.getChaos().setSeed (99);
    reference.chaos.setSeed (99);

    auto fast = input (s.numChannels, numSamples, s.inputLevel);
    auto literal = fast;

    for (int start = 0, block = 0; start < numSamples; ++block)
    {
        const int n = std::min (blockSizes[block % std::size (blockSizes)], numSamples - start);
        const auto controls = s.controls (block);
        juce::AudioBuffer<float> a (fast.getArrayOfWritePointers(), s.numChannels, start, n);
        juce::AudioBuffer<float> b (literal.getArrayOfWritePointers(), s.numChannels, start, n);
        engine.process (a, controls);
        reference.process (b, controls);
        start += n;
    }

    return { fast, literal };
}

TEST (EngineEquivalence, BlockPassesMatchTheSampleBySampleReadingExactly)
{
    for (const auto& s : scenarios())
    {
        SCOPED_TRACE (s.what);
        const auto [fast, literal] = runBoth<LiteralEngine<FastSine::sin>> (s, 30000);
        EXPECT_TRUE (TestHelpers::identical (fast, literal));
    }
}

TEST (EngineEquivalence, MatchesTheReferenceAtEveryHostRate)
{
    // The plug-in API allows host rates from 1 Hz to 768 kHz. Below about
    // 256 Hz the delay line is shorter than a processing run, and below
    // 196 Hz the library's reverb would have delays of no samples at all;
    // every tap must still read inside the line (an address sanitizer build
    // reports any read outside it) and give what the reference gives.
    const double rates[] = { 1.0, 22.0, 100.0, 254.0, 255.0, 511.0, 768000.0 };
    for (const double rate : rates)
    {
        for (const auto& s : scenarios())
        {
            auto atRate = s;
            atRate.sampleRate = rate;
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + s.what);
            const auto [fast, literal] = runBoth<LiteralEngine<FastSine::sin>> (atRate, 12000);
            EXPECT_TRUE (TestHelpers::identical (fast, literal));
        }
    }
}

/** Energy of a - b relative to the energy of b. */
double relativeErrorEnergy (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double error = 0.0, signal = 0.0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = static_cast<double> (b.getSample (ch, i));
            const auto d = static_cast<double> (a.getSample (ch, i)) - x;
            error += d * d;
            signal += x * x;
        }
    return error / signal;
}

TEST (EngineEquivalence, TheFastSineMovesTheOutputNoMoreThanRoundingTheSineDoes)
{
    // The engine's sine is not the library's: they differ by a unit or two
    // in the last place at some phases. Where that tips the delay length
    // over a rounding step, the taps move by a fraction of a sample, and the
    // feedback loop carries the difference on. Rounding the library's sine
    // one unit up at every sample does the same; the fast sine may disturb
    // the output at most twice as much, in energy, and stays far below it.
    for (const auto& s : scenarios())
    {
        SCOPED_TRACE (s.what);
        const auto [fast, exact] = runBoth<LiteralEngine<librarySine>> (s, 30000);
        const auto [fastAgain, perturbed] = runBoth<LiteralEngine<librarySineOneUlpHigh>> (s, 30000);
        ASSERT_TRUE (TestHelpers::identical (fast, fastAgain));

        const double byFastSine = relativeErrorEnergy (fast, exact);
        const double byRounding = relativeErrorEnergy (perturbed, exact);
        EXPECT_LE (byFastSine, 2.0 * byRounding);
        EXPECT_LT (byFastSine, 1.0e-8); // 80 dB below the output
    }
}
} // namespace
