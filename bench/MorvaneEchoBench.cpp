// MorvaneEchoBench: what the plug-in costs, measured against juce::Reverb.
//
// Absolute times drift on shared machines, so the figures that matter are
// ratios taken in the same run: processBlock with the defaults against one
// juce::Reverb, and with everything on against two of them (the engine runs
// two plates). Every time is CPU time of the measuring thread, the median of
// several repetitions that run interleaved, so a busy neighbour slows the
// machine without skewing one benchmark against another.
//
//   MorvaneEchoBench            the figures and ratios
//   MorvaneEchoBench --check    the same, and exit 1 on a gross regression
//
// The editor figures need a display; run under xvfb-run on a headless box.
// Google Benchmark's own --benchmark_* options are accepted as well.

#include "ThreadCpuTime.h"
#include "core/dsp/ReverbStage.h"
#include "plugin/PluginProcessor.h"
#include "ui/EditorDecoration.h"
#include "ui/MorvaneLookAndFeel.h"
#include "ui/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int ratioBlockSize = 512;
constexpr int repetitions = 7;

/** Limits for --check: far above the targets, so that only a real
    regression fails a build, never a noisy machine. */
struct GrossLimits
{
    static constexpr double defaultsPerReverb = 1.0;
    static constexpr double everythingPerTwoReverbs = 1.6;
    static constexpr double paintMs = 20.0;
    static constexpr double glitterMs = 100.0;
};

/** What the work is meant to reach on the development machine. */
struct Targets
{
    static constexpr double defaultsPerReverb = 0.4;
    static constexpr double everythingPerTwoReverbs = 1.15;
    static constexpr double paintMs = 4.0;
    static constexpr double glitterMs = 25.0;
};

/** Two seconds of stereo white noise at half scale, the same for every
    benchmark; blocks are taken from it in turn. */
const juce::AudioBuffer<float>& noise()
{
    static const juce::AudioBuffer<float> buffer = []
    {
        constexpr int length = 2 * static_cast<int> (sampleRate);
        juce::AudioBuffer<float> b (2, length);
        juce::Random random (20240601);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        return b;
    }();
    return buffer;
}

/** Copies the next block of noise into `block`, wrapping at the end. */
class NoiseFeed
{
public:
    void next (juce::AudioBuffer<float>& block)
    {
        const auto& source = noise();
        const int n = block.getNumSamples();
        if (position + n > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, source, ch, position, n);
        position += n;
    }

private:
    int position = 0;
};

enum class Setup
{
    defaults,
    everythingOn
};

void processBlock (benchmark::State& state, Setup setup)
{
    const auto blockSize = static_cast<int> (state.range (0));

    MorvaneEchoAudioProcessor p;
    if (setup == Setup::everythingOn)
    {
        Parameters::setPlain (p.apvts, ParamIDs::chaosAmount, 1.0f);
        Parameters::setPlain (p.apvts, ParamIDs::chaosMode, 1.0f); // "Obsession"
        Parameters::setPlain (p.apvts, ParamIDs::reverbOn, 1.0f);
        Parameters::setPlain (p.apvts, ParamIDs::reverbOnDry, 1.0f);
        Parameters::setPlain (p.apvts, ParamIDs::reverbMix, 0.5f);
        Parameters::setPlain (p.apvts, ParamIDs::mix, 0.5f);
    }
    p.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    NoiseFeed feed;

    for (auto _ : state)
    {
        feed.next (block);
        p.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.counters["block"] = blockSize;
    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** juce::Reverb on its own: the floor under the engine's plates. Driven
    with the parameters the engine gives its plates at default settings. */
void reverbs (benchmark::State& state)
{
    const auto count = static_cast<int> (state.range (0));
    const auto params = ReverbStage::mapParameters (0.5f, 0.0f, 1.0f);

    std::vector<juce::Reverb> plates (static_cast<size_t> (count));
    std::vector<juce::AudioBuffer<float>> blocks;
    for (auto& plate : plates)
    {
        plate.setSampleRate (sampleRate);
        plate.setParameters (params);
        blocks.emplace_back (2, ratioBlockSize);
    }
    NoiseFeed feed;

    for (auto _ : state)
    {
        for (size_t k = 0; k < plates.size(); ++k)
        {
            feed.next (blocks[k]);
            plates[k].processStereo (blocks[k].getWritePointer (0), blocks[k].getWritePointer (1), ratioBlockSize);
            benchmark::DoNotOptimize (blocks[k].getReadPointer (0));
        }
        benchmark::ClobberMemory();
    }

    state.counters["block"] = ratioBlockSize;
    state.SetItemsProcessed (state.iterations() * ratioBlockSize);
}

/** An editor as the host gets it, from the processor's createEditor. */
std::unique_ptr<juce::AudioProcessorEditor> openEditor (MorvaneEchoAudioProcessor& p)
{
    return std::unique_ptr<juce::AudioProcessorEditor> (p.createEditor());
}

/** The inside of the window's border, where the sparkles go. */
juce::Rectangle<int> glitterArea (const juce::Component& editor) { return editor.getLocalBounds().reduced (10); }

/** What the editor does to rebuild its sparkle layer, through the
    decoration's own functions. */
juce::Image rebuildGlitter (juce::AudioProcessorEditor& editor)
{
    const auto recipe = EditorDecoration::glitterRecipe (glitterArea (editor), editor.getWidth(), editor.getHeight());
    const auto& lookAndFeel = dynamic_cast<MorvaneLookAndFeel&> (editor.getLookAndFeel());
    return EditorDecoration::renderGlitter (recipe, lookAndFeel.vividAccent());
}

/** One full-window paint of a freshly opened editor into an image. The
    sparkle layer is built before the clock starts, by a first paint: that
    cost is measured on its own below. */
void editorPaint (benchmark::State& state)
{
    MorvaneEchoAudioProcessor p;

    for (auto _ : state)
    {
        auto editor = openEditor (p);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        {
            juce::Image first (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics firstGraphics (first);
            editor->paintEntireComponent (firstGraphics, true);
        }

        const auto start = threadCpuSeconds();
        editor->paintEntireComponent (g, true);
        state.SetIterationTime (threadCpuSeconds() - start);
    }
}

/** The first paint as a host's window gets it, sparkle layer included. */
void editorFirstPaint (benchmark::State& state)
{
    MorvaneEchoAudioProcessor p;

    for (auto _ : state)
    {
        auto editor = openEditor (p);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);

        const auto start = threadCpuSeconds();
        editor->paintEntireComponent (g, true);
        state.SetIterationTime (threadCpuSeconds() - start);
    }
}

void glitterRebuild (benchmark::State& state)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);

    for (auto _ : state)
    {
        const auto start = threadCpuSeconds();
        auto layer = rebuildGlitter (*editor);
        state.SetIterationTime (threadCpuSeconds() - start);
        benchmark::DoNotOptimize (layer);
    }
}

//==============================================================================
/** Prints as usual and keeps each benchmark's median over its
    repetitions. */
class MedianReporter final : public benchmark::ConsoleReporter
{
public:
    explicit MedianReporter (OutputOptions options) : ConsoleReporter (options) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && ! run.error_occurred)
                medians.insert_or_assign (keyOf (run), run);
        ConsoleReporter::ReportRuns (runs);
    }

    /** ns per stereo sample for the audio benchmarks; NaN if it did not run. */
    double nsPerSample (const std::string& name) const
    {
        const auto found = medians.find (name);
        if (found == medians.end())
            return std::nan ("");
        return found->second.GetAdjustedCPUTime() / found->second.counters.at ("block").value;
    }

    /** ms per iteration for the editor benchmarks, whose manual time is the
        thread's CPU time; NaN if it did not run. */
    double ms (const std::string& name) const
    {
        const auto found = medians.find (name);
        return found == medians.end() ? std::nan ("") : found->second.GetAdjustedRealTime();
    }

private:
    /** The name as registered, with its argument: "juceReverb/2". */
    static std::string keyOf (const Run& run)
    {
        const auto& name = run.run_name;
        return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
    }

    std::map<std::string, Run> medians;
};

bool haveDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != '\0';
}

void registerBenchmarks (bool withEditor)
{
    for (const auto& [name, setup] : { std::pair { "processBlock/defaults", Setup::defaults },
                                       std::pair { "processBlock/everythingOn", Setup::everythingOn } })
        benchmark::RegisterBenchmark (name, processBlock, setup)
            ->Arg (32)
            ->Arg (ratioBlockSize)
            ->Arg (2048)
            ->Unit (benchmark::kNanosecond)
            ->MinTime (0.2)
            ->Repetitions (repetitions)
            ->DisplayAggregatesOnly (true);

    benchmark::RegisterBenchmark ("juceReverb", reverbs)
        ->Arg (1)
        ->Arg (2)
        ->Unit (benchmark::kNanosecond)
        ->MinTime (0.2)
        ->Repetitions (repetitions)
        ->DisplayAggregatesOnly (true);

    if (! withEditor)
        return;

    benchmark::RegisterBenchmark ("editor/paint", editorPaint)
        ->UseManualTime()
        ->Iterations (8)
        ->Unit (benchmark::kMillisecond)
        ->Repetitions (repetitions)
        ->DisplayAggregatesOnly (true);
    benchmark::RegisterBenchmark ("editor/firstPaint", editorFirstPaint)
        ->UseManualTime()
        ->Iterations (4)
        ->Unit (benchmark::kMillisecond)
        ->Repetitions (repetitions)
        ->DisplayAggregatesOnly (true);
    benchmark::RegisterBenchmark ("editor/glitterRebuild", glitterRebuild)
        ->UseManualTime()
        ->Iterations (4)
        ->Unit (benchmark::kMillisecond)
        ->Repetitions (repetitions)
        ->DisplayAggregatesOnly (true);
}

/** A figure, or a dash for one that was not measured (filtered out). */
std::string figure (double value, int decimals)
{
    if (std::isnan (value))
        return "-";
    char text[32];
    std::snprintf (text, sizeof text, "%.*f", decimals, value);
    return text;
}

void printRow (const char* label, double value, const char* unit, double target)
{
    std::printf ("  %-34s %8s %-3s (target <= %.2f)\n", label, figure (value, 3).c_str(), unit, target);
}

/** One line per limit that a figure exceeds; empty when all is well. */
std::vector<std::string>
    grossRegressions (double defaultsRatio, double everythingRatio, double paintMs, double glitterMs)
{
    std::vector<std::string> failures;
    auto check = [&failures] (const char* what, double value, double limit)
    {
        // A figure that could not be measured is not a regression of it.
        if (! std::isnan (value) && value > limit)
            failures.push_back (std::string (what) + " = " + std::to_string (value) + ", limit "
                                + std::to_string (limit));
    };
    check ("(a) defaults / one reverb", defaultsRatio, GrossLimits::defaultsPerReverb);
    check ("(b) everything on / two reverbs", everythingRatio, GrossLimits::everythingPerTwoReverbs);
    check ("editor paint (ms)", paintMs, GrossLimits::paintMs);
    check ("glitter rebuild (ms)", glitterMs, GrossLimits::glitterMs);
    return failures;
}
} // namespace

int main (int argc, char** argv)
{
    bool check = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--check") == 0)
            check = true;
        else
            args.push_back (argv[i]);
    }

    // Repetitions take turns instead of running back to back, so a slow
    // spell of the machine spreads over all benchmarks.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert (args.begin() + 1, interleave.data());

    int count = static_cast<int> (args.size());
    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 2;

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const bool withEditor = haveDisplay();
    registerBenchmarks (withEditor);

    MedianReporter reporter (isatty (fileno (stdout)) != 0 ? benchmark::ConsoleReporter::OO_ColorTabular
                                                           : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    auto perSample = [&reporter] (const std::string& name) { return reporter.nsPerSample (name); };
    auto ms = [&reporter] (const std::string& name) { return reporter.ms (name); };

    const double oneReverb = perSample ("juceReverb/1");
    const double twoReverbs = perSample ("juceReverb/2");
    const double defaults = perSample ("processBlock/defaults/" + std::to_string (ratioBlockSize));
    const double everything = perSample ("processBlock/everythingOn/" + std::to_string (ratioBlockSize));
    const double defaultsRatio = defaults / oneReverb;
    const double everythingRatio = everything / twoReverbs;
    const double paint = ms ("editor/paint");
    const double glitter = ms ("editor/glitterRebuild");

    std::printf ("\nMorvaneEcho, 48 kHz stereo noise; medians of %d repetitions, CPU time\n", repetitions);
    std::printf ("processBlock, ns per stereo sample   block 32   block 512  block 2048\n");
    for (const auto* setup : { "defaults", "everythingOn" })
    {
        std::printf ("  %-34s", setup);
        for (const int block : { 32, ratioBlockSize, 2048 })
            std::printf (
                " %10s",
                figure (perSample ("processBlock/" + std::string (setup) + "/" + std::to_string (block)), 2).c_str());
        std::printf ("\n");
    }
    std::printf ("juce::Reverb, 512-sample blocks, ns per stereo sample\n");
    std::printf ("  %-34s %10s\n  %-34s %10s\n",
                 "one reverb",
                 figure (oneReverb, 2).c_str(),
                 "two reverbs",
                 figure (twoReverbs, 2).c_str());
    std::printf ("Ratios at 512-sample blocks\n");
    printRow ("(a) defaults / one reverb", defaultsRatio, "", Targets::defaultsPerReverb);
    printRow ("(b) everything on / two reverbs", everythingRatio, "", Targets::everythingPerTwoReverbs);
    if (withEditor)
    {
        std::printf ("Editor, thread CPU time\n");
        printRow ("full paint of a fresh editor", paint, "ms", Targets::paintMs);
        printRow ("glitter rebuild", glitter, "ms", Targets::glitterMs);
        std::printf ("  %-34s %8s ms  (both of the above in one)\n",
                     "first paint, glitter included",
                     figure (ms ("editor/firstPaint"), 3).c_str());
    }
    else
    {
        std::printf ("Editor: skipped, no display (run under xvfb-run)\n");
    }

    if (! check)
        return 0;

    const auto failures = grossRegressions (defaultsRatio, everythingRatio, paint, glitter);
    if (std::isnan (defaultsRatio) || std::isnan (everythingRatio))
    {
        std::printf ("\nRegression check: the processBlock ratios were not measured (filtered out?)\n");
        return 1;
    }
    for (const auto& failure : failures)
        std::printf ("\nRegression check FAILED: %s", failure.c_str());
    std::printf ("\nRegression check: %s\n", failures.empty() ? "ok" : "failed");
    return failures.empty() ? 0 : 1;
}
