/*
 * Runs the juce::Reverb-style plate in stretches. setParameters turns the parameters into smoothed
 * targets for gains, damping and feedback, plus an unsmoothed input gain. setSampleRate sizes the
 * 24 delays, lays them end to end in one storage vector, clears them and snaps the smoothers to
 * their targets. processStereo cuts each call into stretches that end at the nearest delay wrap or
 * at maxStretch. In each stretch it builds the comb input and controls, runs all sixteen combs,
 * runs each channel's four allpasses in series, mixes wet and dry back in place, then advances
 * every delay index.
 */
#include "PlateReverb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Delay lengths in samples at 44.1 kHz; the right channel's are longer by
// the stereo spread.
constexpr std::array<int, 8> combTunings { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr std::array<int, 4> allPassTunings { 556, 441, 341, 225 };
// Added to every tuning of the right channel before scaling, so each right delay is 23 samples
// longer at 44.1 kHz.
constexpr int stereoSpread = 23;
constexpr double smoothingSeconds = 0.01;
} // namespace

struct PlateReverb::Stretch
{
    // Both channels' combs take this same mono sum, so it is worked out once per stretch.
    float input[maxStretch]; // what every comb is fed: the sum of both channels times the gain
    float damp[maxStretch];
    float feedback[maxStretch];
};

PlateReverb::PlateReverb()
{
    // setSampleRate resets the smoothers after this, so the defaults take effect at once with no
    // glide.
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void PlateReverb::setParameters (const Parameters& p) noexcept
{
    constexpr float wetScaleFactor = 3.0f, dryScaleFactor = 2.0f;
    constexpr float roomScaleFactor = 0.28f, roomOffset = 0.7f, dampScaleFactor = 0.4f;

    const float wet = p.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (p.dryLevel * dryScaleFactor);
    // Example: wetLevel 1 and width 0.9 give wet 3, so the same-side gain is 0.5 x 3 x 1.9 = 2.85
    // and the cross-side gain is 0.5 x 3 x 0.1 = 0.15.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));

    const bool frozen = p.freezeMode >= 0.5f;
    // Unlike the other controls, this gain changes at once. With freeze the input is shut off, and
    // feedback 1 with damping 0 keeps the contents circulating.
    gain = frozen ? 0.0f : 0.015f;
    parameters = p;

    if (frozen)
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (p.damping * dampScaleFactor);
        // roomSize 0..1 maps to comb feedback 0.7..0.98. For example, 0.65 gives 0.882.
        feedback.setTargetValue (p.roomSize * roomScaleFactor + roomOffset);
    }
}

void PlateReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0);
    // The tunings are scaled in 64 bits: in an int the products overflow
    // above about 1.3 MHz. Above the highest rate the plates are built for,
    // or below nothing, they are tuned as at the nearest one, so no size
    // can exhaust memory.
    const auto intRate =
        static_cast<std::int64_t> (std::isnan (sampleRate) ? 44100.0 : std::clamp (sampleRate, 0.0, maxSampleRate));

    std::array<int, numDelays> sizes {};
    // Example: at 96 kHz the first comb gets 96000 x 1116 / 44100 = 2429.39, which truncates to
    // 2429 samples.
    const auto scaled = [intRate] (int tuning) { return static_cast<int> ((intRate * tuning) / 44100); };
    for (int c = 0; c < numChannels; ++c)
    {
        const int spread = c * stereoSpread;
        for (int j = 0; j < numCombs; ++j)
            sizes[static_cast<size_t> (c * numCombs + j)] = scaled (combTunings[static_cast<size_t> (j)] + spread);
        for (int j = 0; j < numAllPasses; ++j)
            sizes[static_cast<size_t> (numChannels * numCombs + c * numAllPasses + j)] =
                scaled (allPassTunings[static_cast<size_t> (j)] + spread);
    }

    int total = 0;
    for (size_t i = 0; i < delays.size(); ++i)
    {
        auto& d = delays[i];
        // Below about 40 Hz a delay would round to nothing; one sample keeps
        // every delay a delay (the engine never runs its plates that low).
        const int size = std::max (1, sizes[i]);
        // A changed size restarts its index at 0, so the index always stays below the size.
        if (size != d.size)
        {
            d.size = size;
            d.index = 0;
        }
        d.offset = total;
        total += size;
    }
    // Every delay occupies [offset, offset + size) of this one vector; the sizes sum to total.
    storage.assign (static_cast<size_t> (total), 0.0f);
    reset();

    damping.reset (sampleRate, smoothingSeconds);
    feedback.reset (sampleRate, smoothingSeconds);
    dryGain.reset (sampleRate, smoothingSeconds);
    wetGain1.reset (sampleRate, smoothingSeconds);
    wetGain2.reset (sampleRate, smoothingSeconds);
}

void PlateReverb::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
    for (auto& channel : combLast)
        channel.fill (0.0f);
}

int PlateReverb::samplesBeforeAnyWrap() const noexcept
{
    // Each delay has size - index slots left before it wraps, always at least one. For example,
    // index 1110 of size 1116 allows 6.
    int n = maxStretch;
    for (const auto& d : delays)
        n = std::min (n, d.size - d.index);
    return n;
}

void PlateReverb::fillControls (Stretch& s, int numSamples) noexcept
{
    // When neither control glides, getNextValue would only return the target, so filling with the
    // target gives the same values.
    if (damping.isSmoothing() || feedback.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            s.damp[i] = damping.getNextValue();
            s.feedback[i] = feedback.getNextValue();
        }
    }
    else
    {
        std::fill_n (s.damp, numSamples, damping.getTargetValue());
        std::fill_n (s.feedback, numSamples, feedback.getTargetValue());
    }
}

void PlateReverb::runCombs (const Stretch& s, float* outL, float* outR, int numSamples) noexcept
{
    std::array<std::array<float*, numCombs>, numChannels> slots {};
    for (int c = 0; c < numChannels; ++c)
        for (int j = 0; j < numCombs; ++j)
            slots[static_cast<size_t> (c)][static_cast<size_t> (j)] =
                slotsOf (delays[static_cast<size_t> (c * numCombs + j)]);

    // Works on a local copy of the damping states and writes it back once at the end of the
    // stretch.
    auto last = combLast;
    float* outs[numChannels] = { outL, outR };

    // All sixteen combs for each sample: their damping filters are sixteen
    // independent chains, which the processor overlaps.
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = s.input[i], damp = s.damp[i], feedbackLevel = s.feedback[i];
        for (int c = 0; c < numChannels; ++c)
        {
            float sum = 0.0f;
            for (int j = 0; j < numCombs; ++j)
            {
                // Slot i is this comb's read position for sample i. It is read and then
                // overwritten, which delays the signal by the comb's full size.
                float* slot = slots[static_cast<size_t> (c)][static_cast<size_t> (j)] + i;
                float& state = last[static_cast<size_t> (c)][static_cast<size_t> (j)];
                const float output = *slot;
                // A one-pole lowpass inside the feedback loop. Damping 0 passes the comb output
                // straight through.
                state = (output * (1.0f - damp)) + (state * damp);
                JUCE_UNDENORMALISE (state);
                float written = input + (state * feedbackLevel);
                JUCE_UNDENORMALISE (written);
                *slot = written;
                sum += output;
            }
            outs[c][i] = sum;
        }
    }
    combLast = last;
}

void PlateReverb::runAllPasses (float* samples, int channel, int numSamples) noexcept
{
    for (int j = 0; j < numAllPasses; ++j)
    {
        // Each allpass runs over the whole stretch before the next one, so the four act in series.
        float* slots = slotsOf (delays[static_cast<size_t> (numChannels * numCombs + channel * numAllPasses + j)]);
        for (int i = 0; i < numSamples; ++i)
        {
            const float input = samples[i];
            const float buffered = slots[i];
            float written = input + (buffered * 0.5f);
            JUCE_UNDENORMALISE (written);
            slots[i] = written;
            // The allpass output is the stored sample minus the input; half the stored sample is
            // fed back with the input.
            samples[i] = buffered - input;
        }
    }
}

void PlateReverb::advance (int numSamples) noexcept
{
    for (auto& d : delays)
    {
        d.index += numSamples;
        // A stretch never passes the nearest wrap, so an index lands exactly on its size, never
        // beyond it.
        if (d.index == d.size)
            d.index = 0;
    }
}

void PlateReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    Stretch s;
    float outL[maxStretch], outR[maxStretch];

    for (int done = 0; done < numSamples;)
    {
        // n never exceeds maxStretch, so the stack scratch arrays always hold the stretch.
        const int n = std::min (numSamples - done, samplesBeforeAnyWrap());
        float* l = left + done;
        float* r = right + done;

        for (int i = 0; i < n; ++i)
            s.input[i] = (l[i] + r[i]) * gain;
        fillControls (s, n);

        runCombs (s, outL, outR, n);
        runAllPasses (outL, 0, n);
        runAllPasses (outR, 1, n);

        if (dryGain.isSmoothing() || wetGain1.isSmoothing() || wetGain2.isSmoothing())
        {
            for (int i = 0; i < n; ++i)
            {
                const float dry = dryGain.getNextValue();
                const float wet1 = wetGain1.getNextValue();
                const float wet2 = wetGain2.getNextValue();
                // wet1 weights a channel's own plate, wet2 the other channel's. With width 1, wet2
                // is 0.
                l[i] = outL[i] * wet1 + outR[i] * wet2 + l[i] * dry;
                r[i] = outR[i] * wet1 + outL[i] * wet2 + r[i] * dry;
            }
        }
        else
        {
            const float dry = dryGain.getTargetValue();
            const float wet1 = wetGain1.getTargetValue();
            const float wet2 = wetGain2.getTargetValue();
            for (int i = 0; i < n; ++i)
            {
                l[i] = outL[i] * wet1 + outR[i] * wet2 + l[i] * dry;
                r[i] = outR[i] * wet1 + outL[i] * wet2 + r[i] * dry;
            }
        }

        advance (n);
        done += n;
    }
}
