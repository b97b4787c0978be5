#pragma once

#include "PlateReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

/** The two plate reverbs and their blend.

    The wet plate reverberates the echoes and is blended into them by the
    reverb mix; the dry plate reverberates the input and is added to the
    final mix on its own, scaled by the same mix. Both share one parameter
    set derived from decay, tone and width. The stage keeps its own copies
    of what its plates process. */
class ReverbStage
{
public:
    /** Tunes both reverbs for the host rate and clears their tails. */
    void prepare (double sampleRate);

    /** The library sizes its delays from the rate it is given, rounding
        down: below this rate its shortest all-pass would hold no samples at
        all, and it would read outside its buffers and divide by zero. Hosts
        may run at any rate from 1 Hz, so the plates are tuned for no lower
        rate than this. */
    static constexpr double lowestPlateRate = 196.0;

    /** The reverb parameters for a decay (s), tone (0..1) and width. */
    static juce::Reverb::Parameters mapParameters (float decaySeconds, float tone, float width) noexcept;

    /** Hands a parameter set to each reverb whose last set differs from it
        in any bit; unchanged sets leave the reverbs' smoothing alone. */
    void updateParameters (const juce::Reverb::Parameters& p) noexcept;

    /** Which reverbs run in a block, and the reverb mix rm, limited to
        [0, 1]. Both need the switch on and rm above the threshold; the dry
        one also needs its own switch. */
    struct Activity
    {
        bool wet = false;
        bool dry = false;
        float mix = 0.0f;
    };

    static Activity activity (bool on, bool onDry, float mix) noexcept
    {
        const float rm = std::clamp (mix, 0.0f, 1.0f);
        const bool runs = on && rm > mixThreshold;
        return { runs, runs && onDry, rm };
    }

    /** Runs the active plates over one run of at most maxRunLength
        samples and blends them in by the reverb mix rm: the wet plate
        reverberates a copy of the echoes, which then become
        (1 - rm) x echoes + rm x wet plate; the dry plate reverberates a copy
        of the input, and rm x dry plate is left in getDryReverb() for the
        output mix (which adds nothing when the dry plate does not run).
        Call it for every run, whether a plate runs or not: it also counts
        the stream's samples for the tail gate below.

        A reverb that does not run keeps its state, so a tail resumes where
        it stopped when it runs again. The library's reverb processes a run
        exactly as it would process its samples one call at a time, so this
        matches a reverb driven sample by sample, up to the tail gate below. */
    void process (const Activity& active,
                  float* echoL,
                  float* echoR,
                  const float* inL,
                  const float* inR,
                  int numSamples) noexcept;

    /** The dry plate's share of the last run, rm x its output. */
    const float* getDryReverb (int channel) const noexcept { return channel == 0 ? dryCopyL.data() : dryCopyR.data(); }

    static constexpr int maxRunLength = 512;

    /** The library's reverb never falls silent on its own: it rounds its
        filter states to a grid of about 7e-9 to keep them out of the
        denormal range, and at that grid its comb filters settle into limit
        cycles that ring on at 1e-6 to 3e-5 (-90 dB at the longest decay)
        for as long as they run. Once the input has been silent and the
        output under this floor for tailHoldSeconds, the reverb is cleared,
        and from then on, while the input stays silent, the output is exact
        zeros.

        The gate looks at whole windows of gateWindow samples, counted from
        prepare() whatever the host's blocks are, and decides only at their
        ends: deciding at the end of each processing call would clear the
        reverb at a moment, and so leave a tail, that depends on how the
        host cuts the stream into blocks. */
    static constexpr float tailFloor = 1.0e-4f;

    /** Longer than the reverb's longest path through its combs and
        all-passes (about 50 ms at its largest room). */
    static constexpr double tailHoldSeconds = 0.1;

    /** Samples of the stream between two decisions of the tail gate. */
    static constexpr int gateWindow = 512;

    /** True while the wet or dry reverb has been cleared by the gate and has
        had only silence since. */
    bool isWetIdle() const noexcept { return wetTail.idle; }
    bool isDryIdle() const noexcept { return dryTail.idle; }

    const juce::Reverb::Parameters& getWetParameters() const noexcept { return wetReverbParams; }
    const juce::Reverb::Parameters& getDryParameters() const noexcept { return dryReverbParams; }

    static constexpr float mixThreshold = 0.0001f;

private:
    static bool sameBits (const juce::Reverb::Parameters& a, const juce::Reverb::Parameters& b) noexcept;

    struct TailGate
    {
        bool idle = false;
        int quietSamples = 0; // silent input and output under the floor, in a row
        int holdSamples = 0; // how long that must last before clearing
        int observed = 0; // samples of the present window the reverb ran
        bool quiet = true; // every one of them with silent input and output under the floor

        /** Runs the reverb in place over its input, which the caller has
            found silent (every sample a zero) or not. */
        void process (PlateReverb& reverb, float* left, float* right, int numSamples, bool silentInput) noexcept
        {
            // A cleared reverb still runs over silence: its output is then
            // exact zeros, and its parameter smoothing moves on as it would
            // have without the gate.
            reverb.processStereo (left, right, numSamples);
            observed += numSamples;

            if (! silentInput || peak (left, numSamples) >= tailFloor || peak (right, numSamples) >= tailFloor)
            {
                quiet = false;
                idle = false;
            }
        }

        /** At the end of a window. A window the reverb did not run
            throughout changes nothing unless it heard something: the
            reverb kept its state meanwhile, and so does the count. */
        void decide (PlateReverb& reverb) noexcept
        {
            const bool wholeWindow = observed == gateWindow;
            const bool heardSomething = ! quiet;
            observed = 0;
            quiet = true;

            if (heardSomething)
            {
                quietSamples = 0;
                return;
            }

            if (! wholeWindow)
                return;

            // The output stays quiet for a while after an impulse before the
            // first reflections come round the combs; only a stretch longer
            // than every delay inside the reverb shows that its whole state
            // is small.
            quietSamples = std::min (quietSamples + gateWindow, holdSamples);
            if (quietSamples >= holdSamples && ! idle)
            {
                reverb.reset();
                idle = true;
            }
        }

        static float peak (const float* x, int numSamples) noexcept
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (x, numSamples);
            return std::max (-range.getStart(), range.getEnd());
        }
    };

    TailGate wetTail, dryTail;
    int windowPosition = 0; // samples of the present gate window, counted from prepare()

    // What the plates process in place: the wet plate's copy of the echoes,
    // the dry plate's copy of the input, by position in the run.
    std::array<float, maxRunLength> wetCopyL {}, wetCopyR {}, dryCopyL {}, dryCopyR {};
    PlateReverb wetReverb;
    juce::Reverb::Parameters wetReverbParams;
    PlateReverb dryReverb;
    juce::Reverb::Parameters dryReverbParams;
};
