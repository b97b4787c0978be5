#include "EchoEngine.h"

#include "FastSine.h"
#include "NoteDivision.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
/** Filter states that are tiny, infinite or NaN become 0, so a bad value
    clears itself within one step instead of circulating in the loop. */
inline float flushed (float x) noexcept
{
    const float magnitude = std::abs (x);
    return (magnitude >= 1.0e-20f && magnitude <= std::numeric_limits<float>::max()) ? x : 0.0f;
}

inline float nonFiniteToZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

//==============================================================================
/** Four tone-filter lanes side by side: feedback left, feedback right,
    output left, output right. Each lane is computed exactly as a separate
    float would be; the vector only saves instructions. */
using Lanes = float __attribute__ ((vector_size (16)));
using LaneBits = std::int32_t __attribute__ ((vector_size (16)));
using LaneUnsigned = std::uint32_t __attribute__ ((vector_size (16)));

inline Lanes broadcast (float x) noexcept { return Lanes { x, x, x, x }; }

inline Lanes load (const float* p) noexcept
{
    Lanes v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

/** The lanes that flushed() keeps: magnitudes from 1e-20 to the largest
    finite float. Compares bit patterns, which for magnitudes order as the
    values do. Shifted so that 1e-20 lands on the smallest signed integer,
    every magnitude below it wraps round to the top and one signed
    comparison covers both ends. */
inline LaneBits inRange (Lanes x) noexcept
{
    constexpr std::uint32_t tinyBits = 0x1e3ce508; // 1.0e-20f
    constexpr std::uint32_t largestBits = 0x7f7fffff; // the largest finite float
    constexpr std::uint32_t shift = 0x80000000u - tinyBits;
    constexpr auto shiftedLimit = static_cast<std::int32_t> (largestBits + shift + 1);
    const LaneUnsigned magnitude = reinterpret_cast<LaneUnsigned> (x) & 0x7fffffffu;
    return shiftedLimit > reinterpret_cast<LaneBits> (magnitude + shift);
}

/** x with the lanes outside `kept` set to +0. */
inline Lanes keepOnly (Lanes x, LaneBits kept) noexcept
{
    return reinterpret_cast<Lanes> (reinterpret_cast<LaneBits> (x) & kept);
}

/** Four filter states, held as their values before flushing together with
    the lanes that flushing keeps.

    The filters' sample-to-sample chain runs through products of a state
    with a coefficient. For c >= 0, c x flushed (u) is c x u in the lanes
    that flushing keeps and +0 in the others, so the product can start while
    the range check runs beside it. The results are bit for bit those of
    flushing first. */
struct FilterState
{
    Lanes unflushed;
    LaneBits kept;

    static FilterState of (Lanes u) noexcept { return { u, inRange (u) }; }

    Lanes value() const noexcept { return keepOnly (unflushed, kept); }

    /** c x value(), for coefficients c >= 0. */
    Lanes times (Lanes c) const noexcept { return keepOnly (c * unflushed, kept); }
};

constexpr double twoPi = juce::MathConstants<double>::twoPi;
} // namespace

//==============================================================================
/** The chains that run from sample to sample: the LFO phases (in double
    precision, rounded to float for the sine) and the chaos offset's
    smoothing. A loop that steps them keeps them in registers. */
struct EchoEngine::Modulation
{
    double phase0, phase1, increment0, increment1;
    ChaosWalk::Smoothing smoothing;
    float* p0;
    float* p1;
    float* offsets;

    template <bool chaosSettled>
    void step (int i) noexcept
    {
        p0[i] = static_cast<float> (phase0);
        p1[i] = static_cast<float> (phase1);

        phase0 += increment0;
        if (phase0 > twoPi)
            phase0 -= twoPi;
        phase1 += increment1;
        if (phase1 > twoPi)
            phase1 -= twoPi;

        // Settled, the offset stays as it is, bit for bit, at every step.
        offsets[i] = chaosSettled ? smoothing.offset : smoothing.next();
    }
};

//==============================================================================
namespace EchoEngineKernels
{
/** What the tap positions of a stretch of a run follow from. */
struct TapSources
{
    const float* glide;
    const float* p0;
    const float* p1;
    const float* c;
    float maxDelay, sr, n, depth0, depth1;
    int firstPosition, length;
};

/** Where the tap positions go. */
struct TapPositions
{
    int* tapA;
    int* tapB;
    float* fractions;
};

// Independent from sample to sample, and so vectorised.
MORVANE_VECTOR_CLONES
void placeTaps (const TapSources& sources, const TapPositions& positions, int from, int to) noexcept
{
    const float* glide = sources.glide;
    const float* p0 = sources.p0;
    const float* p1 = sources.p1;
    const float* c = sources.c;
    const float maxDelay = sources.maxDelay, sr = sources.sr, n = sources.n;
    const float depth0 = sources.depth0, depth1 = sources.depth1;
    const int firstPosition = sources.firstPosition, length = sources.length;
    int* tapA = positions.tapA;
    int* tapB = positions.tapB;
    float* fractions = positions.fractions;

    // A run is never longer than the line, so the write position wraps at
    // most once within it.
    // Where a tap reads: p = write position - delay, once round the ring.
    // Delays stay below the line length, so a negative p needs one turn
    // (adding 0 otherwise leaves p as it is, as p is never -0). The sum can
    // round up to n itself, where the literal reading wraps to pair 0 with
    // fraction 0; the line's copies of pairs 0 and 1 after its end give the
    // same values, so no second test is needed and the loop has no branch.
    auto position = [n] (int writePosition, float delay)
    {
        const auto p = static_cast<float> (writePosition) - delay;
        return p + (p < 0.0f ? n : 0.0f);
    };

    for (int i = from; i < to; ++i)
    {
        const float d = std::clamp (glide[i], 1.0f, maxDelay);
        const float drift = FastSine::sin (p0[i]) * depth0 + FastSine::sin (p1[i]) * depth1;
        const float base = sr * drift + d;
        const float delayA = std::clamp (base + 0.25f * c[i], 1.0f, maxDelay);
        const float delayB = std::clamp (base + c[i], 1.0f, maxDelay);

        const int unwrapped = firstPosition + i;
        const int writePosition = unwrapped >= length ? unwrapped - length : unwrapped;

        const float pA = position (writePosition, delayA);
        const float pB = position (writePosition, delayB);
        const int iA = static_cast<int> (pA);
        const int iB = static_cast<int> (pB);
        tapA[i] = 2 * iA;
        tapB[i] = 2 * iB;
        const float fractionA = pA - static_cast<float> (iA);
        const float fractionB = pB - static_cast<float> (iB);
        fractions[4 * i] = fractionA;
        fractions[4 * i + 1] = fractionA;
        fractions[4 * i + 2] = fractionB;
        fractions[4 * i + 3] = fractionB;
    }
}

/** The input with non-finite samples cleared, as two channels and as
    (left, right) pairs. `left` and `right` may be the same channel. */
MORVANE_VECTOR_CLONES
void cleanInput (const float* left,
                 const float* right,
                 float* __restrict inL,
                 float* __restrict inR,
                 float* __restrict pairs,
                 int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        inL[i] = nonFiniteToZero (left[i]);
        inR[i] = nonFiniteToZero (right[i]);
        pairs[2 * i] = inL[i];
        pairs[2 * i + 1] = inR[i];
    }
}

/** Mid/side width and crossfeed of the output filters' lanes 2 and 3. */
MORVANE_VECTOR_CLONES
void widen (const float* __restrict lanes,
            float* __restrict wetL,
            float* __restrict wetR,
            float w,
            float cf,
            int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float zL = lanes[4 * i + 2], zR = lanes[4 * i + 3];
        const float mid = (zL + zR) * 0.5f;
        const float side = (zL - zR) * 0.5f * w;
        const float wideL = mid + side;
        const float wideR = mid - side;
        wetL[i] = (1.0f - cf) * wideL + cf * wideR;
        wetR[i] = (1.0f - cf) * wideR + cf * wideL;
    }
}

/** What the output mix takes. */
struct MixSources
{
    const float* inL;
    const float* inR;
    const float* wetL;
    const float* wetR;
    const float* dryReverbL;
    const float* dryReverbR;
    float mix, gain;
};

/** The dry/wet mix with the dry plate's share, the trim and the limit,
    into one or two channels. The echoes already hold the wet plate; the
    dry plate's share is added, and without it 0 is added, as the
    sample-by-sample loop does. */
MORVANE_VECTOR_CLONES
void mixOutput (const MixSources& sources,
                float* __restrict left,
                float* __restrict right,
                int numSamples,
                bool dryReverbRuns) noexcept
{
    const float* __restrict inL = sources.inL;
    const float* __restrict inR = sources.inR;
    const float* __restrict wetL = sources.wetL;
    const float* __restrict wetR = sources.wetR;
    const float* __restrict dryReverbL = sources.dryReverbL;
    const float* __restrict dryReverbR = sources.dryReverbR;
    const float mix = sources.mix, gain = sources.gain;

    auto outputOf = [&] (float in, float wet, float dryShare)
    { return OutputStage::limit ((in * (1.0f - mix) + wet * mix + dryShare) * gain); };

    if (right != nullptr)
    {
        if (dryReverbRuns)
            for (int i = 0; i < numSamples; ++i)
            {
                left[i] = outputOf (inL[i], wetL[i], dryReverbL[i]);
                right[i] = outputOf (inR[i], wetR[i], dryReverbR[i]);
            }
        else
            for (int i = 0; i < numSamples; ++i)
            {
                left[i] = outputOf (inL[i], wetL[i], 0.0f);
                right[i] = outputOf (inR[i], wetR[i], 0.0f);
            }
    }
    else
    {
        if (dryReverbRuns)
            for (int i = 0; i < numSamples; ++i)
                left[i] =
                    (outputOf (inL[i], wetL[i], dryReverbL[i]) + outputOf (inR[i], wetR[i], dryReverbR[i])) * 0.5f;
        else
            for (int i = 0; i < numSamples; ++i)
                left[i] = (outputOf (inL[i], wetL[i], 0.0f) + outputOf (inR[i], wetR[i], 0.0f)) * 0.5f;
    }
}
} // namespace EchoEngineKernels

//==============================================================================
double EchoEngine::supportedRate (double rate) noexcept
{
    if (std::isnan (rate))
        return 44100.0;

    return std::clamp (rate, lowestSampleRate, highestSampleRate);
}

void EchoEngine::prepare (double newSampleRate, const EngineControls& controls)
{
    sampleRate = supportedRate (newSampleRate);

    // Two seconds at the highest rate are 1.5 million sample pairs: the
    // line's length and its float count stay far inside an int.
    const auto longest = static_cast<std::int64_t> (std::ceil (2.0 * sampleRate));
    static_assert (2.0 * (2.0 * highestSampleRate + 4.0) < std::numeric_limits<int>::max());
    maxDelaySamples = std::max (shortestMaxDelaySamples, static_cast<int> (longest));
    lineLength = maxDelaySamples + 1;
    runLimit = std::min (runLength, lineLength);

    // Reuses the memory when it is large enough.
    delayLine.assign (static_cast<size_t> (2 * (lineLength + 2)), 0.0f);

    writeIndex = 0;
    lfoRateHz = { 0.5, 2.0 };
    lfoDepthSeconds = { 0.002f, 0.0005f };
    lfoPhase = { 0.0, 0.0 };
    for (size_t k = 0; k < 2; ++k)
        lfoPhaseIncrement[k] = twoPi * lfoRateHz[k] / sampleRate;

    reverbs.prepare (sampleRate);

    toneOfCoefficients = std::numeric_limits<float>::quiet_NaN();
    updateToneFilter (controls.delayTone);
    lpState1[2] = lpState1[3] = 0.0f;
    lpState2 = {};

    chaos.prepare (sampleRate);

    delaySmoother.reset (sampleRate, 0.1);
    const float freeLength = static_cast<float> (sampleRate) * (controls.delayTimeMs * 0.001f);
    delaySmoother.setCurrentAndTargetValue (std::clamp (freeLength, 1.0f, static_cast<float> (maxDelaySamples - 2)));
    lastSyncEnabled = controls.syncEnabled;
}

void EchoEngine::updateToneFilter (float toneControl) noexcept
{
    // The coefficients follow from the tone and the rate alone; a block
    // whose tone is unchanged keeps them rather than paying for two
    // transcendentals again.
    const float t = std::clamp (toneControl, 0.0f, 1.0f);
    if (! (t == toneOfCoefficients))
    {
        const float cutoffHz = 1000.0f * std::pow (14.0f, t);
        tonePole = std::exp (-juce::MathConstants<float>::twoPi * cutoffHz / static_cast<float> (sampleRate));
        toneGain = 1.0f - tonePole;
        toneOfCoefficients = t;
    }
    lpState1[0] = std::clamp (lpState1[0], -1.0f, 1.0f);
    lpState1[1] = std::clamp (lpState1[1], -1.0f, 1.0f);
}

float EchoEngine::delayTargetSamples (const EngineControls& controls) const noexcept
{
    const float ms = controls.syncEnabled ? NoteDivision::getNoteDivisionMs (controls.noteDivision, controls.bpm)
                                          : controls.delayTimeMs;
    const float target = static_cast<float> (sampleRate) * (ms * 0.001f);
    return std::clamp (target, 1.0f, static_cast<float> (maxDelaySamples - 2));
}

void EchoEngine::process (juce::AudioBuffer<float>& buffer, const EngineControls& controls) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Delay target, and a longer glide whenever the sync state flips.
    const float target = delayTargetSamples (controls);
    if (controls.syncEnabled != lastSyncEnabled)
    {
        delaySmoother.reset (sampleRate, 0.16);
        lastSyncEnabled = controls.syncEnabled;
    }
    delaySmoother.setTargetValue (target);

    BlockControls block;
    block.feedback = std::clamp (controls.feedback, 0.0f, 0.94f);
    block.width = std::clamp (controls.widthPercent / 100.0f, 0.0f, 1.0f);
    block.crossfeed = std::clamp (controls.crossfeedPercent / 100.0f, 0.0f, 1.0f);
    block.mix = std::clamp (controls.mix, 0.0f, 1.0f);
    updateToneFilter (controls.delayTone);

    chaos.stepBlock (controls.chaosAmount, controls.chaosMode);

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels < 1)
        return;

    // The controls cannot change within a block, so the reverb parameters,
    // which reverbs run and the trim gain are worked out once. The reverbs
    // take a changed set at the block's first sample, as a per-sample check
    // would.
    if (numSamples > 0)
        reverbs.updateParameters (
            ReverbStage::mapParameters (controls.reverbDecay, controls.reverbTone, controls.reverbWidth));
    block.reverbs = ReverbStage::activity (controls.reverbOn, controls.reverbOnDry, controls.reverbMix);
    output.setTrim (controls.outputTrimDb);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int start = 0; start < numSamples; start += runLimit)
        processRun (
            left + start, right != nullptr ? right + start : nullptr, std::min (runLimit, numSamples - start), block);

    for (size_t k = 0; k < 2; ++k)
        if (! std::isfinite (lpState1[k]))
            lpState1[k] = 0.0f;
    lpState1[2] = flushed (lpState1[2]);
    lpState1[3] = flushed (lpState1[3]);
    for (auto& s : lpState2)
        s = flushed (s);
    chaos.endBlock();
}

void EchoEngine::processRun (float* left, float* right, int numSamples, const BlockControls& block) noexcept
{
    // A mono buffer feeds its one channel to both sides of the engine.
    readInput (left, right != nullptr ? right : left, numSamples);
    delaySmoother.getNextValues (run.glide.data(), numSamples);

    Modulation modulation { lfoPhase[0],      lfoPhase[1],       lfoPhaseIncrement[0], lfoPhaseIncrement[1],
                            chaos.beginRun(), run.phase0.data(), run.phase1.data(),    run.chaosOffset.data() };
    if (modulation.smoothing.isSettled())
        runDelayLine<true> (numSamples, block, modulation);
    else
        runDelayLine<false> (numSamples, block, modulation);
    chaos.endRun (modulation.smoothing);
    lfoPhase = { modulation.phase0, modulation.phase1 };

    widenEchoes (numSamples, block);

    // Blends the wet plate into the echoes and leaves the dry plate's share
    // for the output mix.
    reverbs.process (block.reverbs, run.wetL.data(), run.wetR.data(), run.inL.data(), run.inR.data(), numSamples);

    mixToOutput (left, right, numSamples, block);
}

void EchoEngine::readInput (const float* left, const float* right, int numSamples) noexcept
{
    EchoEngineKernels::cleanInput (left, right, run.inL.data(), run.inR.data(), run.inputPairs.data(), numSamples);
}

template <bool chaosSettled>
void EchoEngine::stepModulation (Modulation& modulation, int from, int to) noexcept
{
    for (int i = from; i < to; ++i)
        modulation.step<chaosSettled> (i);
}

void EchoEngine::computeTapPositions (int from, int to) noexcept
{
    // Independent from sample to sample: the drift, the two tap delays and
    // where they read.
    const EchoEngineKernels::TapSources sources { run.glide.data(),
                                                  run.phase0.data(),
                                                  run.phase1.data(),
                                                  run.chaosOffset.data(),
                                                  static_cast<float> (maxDelaySamples - 2),
                                                  static_cast<float> (sampleRate),
                                                  static_cast<float> (lineLength),
                                                  lfoDepthSeconds[0],
                                                  lfoDepthSeconds[1],
                                                  writeIndex,
                                                  lineLength };
    EchoEngineKernels::placeTaps (sources, { run.tapA.data(), run.tapB.data(), run.fractions.data() }, from, to);
}

template <bool chaosSettled>
void EchoEngine::runDelayLine (int numSamples, const BlockControls& block, Modulation& modulation) noexcept
{
    float* line = delayLine.data();
    float* lineEnd = line + 2 * lineLength; // the copies of pairs 0 and 1
    const int length = lineLength;

    const int* tapA = run.tapA.data();
    const int* tapB = run.tapB.data();
    const float* fractions = run.fractions.data();
    const float* inputPairs = run.inputPairs.data();
    float* filterLanes = run.filterLanes.data();

    // The tone gain and pole both lie in [0, 1], as FilterState needs.
    const Lanes g = broadcast (toneGain), a = broadcast (tonePole), fb = broadcast (block.feedback);
    const Lanes crossMixOwn = broadcast (1.0f - block.width), crossMixOther = broadcast (block.width);
    const Lanes one = broadcast (1.0f);
    const LaneBits signBit = LaneBits {} + std::numeric_limits<std::int32_t>::min();

    // The feedback filters' second step, in the first two lanes, nudges
    // their input apart by 1e-24. The output lanes must stay as they are:
    // with gain 0 and pole 1 they do, exactly (0 x finite is a zero, 1 x s
    // is s, and s plus a zero is s for any flushed state s, as flushing
    // never leaves -0).
    const Lanes secondStepGain { toneGain, toneGain, 0.0f, 0.0f };
    const Lanes secondStepPole { tonePole, tonePole, 1.0f, 1.0f };
    const Lanes secondStepOffset { 1.0e-24f, -1.0e-24f, 0.0f, 0.0f };

    auto lp1 = FilterState::of (Lanes { lpState1[0], lpState1[1], lpState1[2], lpState1[3] });
    auto lp2 = FilterState::of (Lanes { lpState2[0], lpState2[1], lpState2[2], lpState2[3] });
    int position = writeIndex;

    auto sampleThroughLine = [&] (int i)
    {
        // Both taps, read before this sample's write: each load holds a
        // tap's pair and the pair after it.
        const Lanes pairsA = load (line + tapA[i]);
        const Lanes pairsB = load (line + tapB[i]);
        const Lanes earlier = __builtin_shufflevector (pairsA, pairsB, 0, 1, 4, 5);
        const Lanes later = __builtin_shufflevector (pairsA, pairsB, 2, 3, 6, 7);
        const Lanes taps = earlier + load (fractions + 4 * i) * (later - earlier);

        // Cross-mix of each tap's channels, then the two-pole tone filter.
        const Lanes x = crossMixOwn * taps + crossMixOther * __builtin_shufflevector (taps, taps, 1, 0, 3, 2);
        lp1 = FilterState::of (g * x + lp1.times (a));
        lp2 = FilterState::of (lp1.times (g) + lp2.times (a));
        const Lanes filtered = lp2.value();
        std::memcpy (filterLanes + 4 * i, &filtered, sizeof filtered);

        // Feedback path: regeneration and soft-clipped write, both
        // channels at once in the first two lanes.
        // (The load takes the next pair too, into lanes that are not used.)
        const Lanes v = fb * filtered + load (inputPairs + 2 * i);
        const Lanes clipped = v / (one + keepOnly (v, ~signBit)); // v / (1 + |v|)
        std::memcpy (line + 2 * position, &clipped, 2 * sizeof (float));
        if (position < 2)
            std::memcpy (lineEnd + 2 * position, &clipped, 2 * sizeof (float));

        // The feedback filters take a second step per sample; these states
        // are what the next sample's feedback starts from.
        lp1 = FilterState::of (secondStepGain * (x + secondStepOffset) + lp1.times (secondStepPole));
        lp2 = FilterState::of (lp1.times (secondStepGain) + lp2.times (secondStepPole));

        if (++position >= length)
            position = 0;
    };

    // The delay line's chain of filter states is what limits this loop; the
    // modulation's own chains (and the taps that follow from them) are
    // independent of it, so the next stretch of the run steps them in the
    // same loop, where their latencies overlap.
    const int firstEnd = std::min (numSamples, pipelineLength);
    stepModulation<chaosSettled> (modulation, 0, firstEnd);
    computeTapPositions (0, firstEnd);

    for (int start = 0; start < numSamples;)
    {
        const int end = std::min (numSamples, start + pipelineLength);
        const int aheadEnd = std::min (numSamples, end + pipelineLength);
        int i = start;

        for (int ahead = end; ahead < aheadEnd; ++i, ++ahead)
        {
            sampleThroughLine (i);
            modulation.step<chaosSettled> (ahead);
        }

        for (; i < end; ++i)
            sampleThroughLine (i);

        computeTapPositions (end, aheadEnd);
        start = end;
    }

    const Lanes lp1Out = lp1.value(), lp2Out = lp2.value();
    lpState1 = { lp1Out[0], lp1Out[1], lp1Out[2], lp1Out[3] };
    lpState2 = { lp2Out[0], lp2Out[1], lp2Out[2], lp2Out[3] };
    writeIndex = position;
}

void EchoEngine::widenEchoes (int numSamples, const BlockControls& block) noexcept
{
    EchoEngineKernels::widen (
        run.filterLanes.data(), run.wetL.data(), run.wetR.data(), block.width, block.crossfeed, numSamples);
}

void EchoEngine::mixToOutput (float* left, float* right, int numSamples, const BlockControls& block) noexcept
{
    const EchoEngineKernels::MixSources sources { run.inL.data(),  run.inR.data(),           run.wetL.data(),
                                                  run.wetR.data(), reverbs.getDryReverb (0), reverbs.getDryReverb (1),
                                                  block.mix,       output.getGain() };
    EchoEngineKernels::mixOutput (sources, left, right, numSamples, block.reverbs.dry);
}
