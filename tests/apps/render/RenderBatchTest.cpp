// Many inputs in one call: each file comes out as it does alone, a failure
// leaves the others written, and a seed repeats a render with chaos.

#include "RenderToolFixture.h"

#include <string>
#include <vector>

namespace
{
using namespace RenderToolTesting;

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

TEST_F (RenderTool, ABatchGivesEachFileTheBytesItGetsAlone)
{
    // The four inputs differ in channel count, sample rate, container and bit depth, and each has
    // its own noise seed (1 to 4), so their outputs differ from one another and a mix-up between
    // files would show in the byte comparison below.
    const auto inputs = dir.getChildFile ("inputs");
    ASSERT_TRUE (inputs.createDirectory().wasOk());
    ASSERT_TRUE (writeAudio (inputs.getChildFile ("mono.wav"), TestHelpers::noise (1, 7000, 0.5f, 1), 44100.0));
    ASSERT_TRUE (writeAudio (inputs.getChildFile ("stereo.wav"), TestHelpers::noise (2, 9000, 0.5f, 2), 48000.0));
    ASSERT_TRUE (writeAudio (inputs.getChildFile ("mono24.aiff"), TestHelpers::noise (1, 5000, 0.5f, 3), 96000.0, 24));
    ASSERT_TRUE (
        writeAudio (inputs.getChildFile ("stereo24.aiff"), TestHelpers::noise (2, 6000, 0.5f, 4), 32000.0, 24));
    const juce::StringArray names { "mono.wav", "stereo.wav", "mono24.aiff", "stereo24.aiff" };

    struct Case
    {
        const char* what;
        juce::StringArray options;
    };
    // Chaos's walk is random unless seeded; with a seed, it too repeats.
    const Case cases[] = {
        { "no chaos", { "--preset", "Tape Echo", "--tail", "0.2" } },
        { "chaos with a seed", { "--preset", "Psycho Chaos FX", "--seed", "42", "--tail", "0.2" } },
        { "chaos with a seed, into FLAC", { "--preset", "Psycho Chaos FX", "--seed", "7", "--out-format", "flac" } },
    };

    // Counts every run across all cases and modes, so each of the nine runs (three cases by three
    // modes) writes into a fresh folder, out0 to out8, and no run can see an earlier run's files.
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only the FLAC case changes the output extension; an empty extension means each output
        // keeps its input's file name.
        const auto extension = c.options.contains ("--out-format") ? juce::String (".flac") : juce::String();
        // Holds the bytes of the first run of each output name within one case; every later mode
        // of that case must reproduce them exactly. It is rebuilt per case because the presets
        // differ.
        std::map<juce::String, juce::MemoryBlock> first;

        // "1" and "2" are --jobs counts for a single batch call; "alone" renders each input with
        // its own single-file call, which is the reference the batch modes must match.
        for (const auto* jobs : { "1", "2", "alone" })
        {
            SCOPED_TRACE (jobs);
            const auto out = dir.getChildFile ("out" + juce::String (n++));
            ASSERT_TRUE (out.createDirectory().wasOk());

            if (juce::String (jobs) == "alone")
            {
                for (const auto& name : names)
                {
                    // With FLAC, "mono24.aiff" becomes "mono24.flac": upToLastOccurrenceOf drops
                    // the last dot and everything after it, and the new extension is appended.
                    const auto outName =
                        extension.isEmpty() ? name : name.upToLastOccurrenceOf (".", false, false) + extension;
                    auto options = c.options;
                    // A single-file run takes its format from the output's extension, and the
                    // refusal tests show --out-format is refused without -o. So the flag and its
                    // value are both dropped; removeString removes every occurrence of each.
                    options.removeString ("--out-format");
                    options.removeString ("flac");
                    juce::StringArray args { inputs.getChildFile (name).getFullPathName(),
                                             out.getChildFile (outName).getFullPathName() };
                    args.addArray (options);
                    const auto result = runTool (args);
                    ASSERT_EQ (result.exitCode, 0) << result.err;
                }
            }
            else
            {
                // Batch form: the output folder after -o, the job count, then the case's options,
                // then the inputs in order.
                juce::StringArray args { "-o", out.getFullPathName(), "--jobs", jobs };
                args.addArray (c.options);
                for (const auto& name : names)
                    args.add (inputs.getChildFile (name).getFullPathName());
                const auto result = runTool (args);
                ASSERT_EQ (result.exitCode, 0) << result.err;
                EXPECT_EQ (result.err, "");
                // The summary counts inputs, renders and failures; here all four must render.
                EXPECT_NE (result.out.find ("morvane-render: 4 files, 4 rendered, 0 failed\n"), std::string::npos)
                    << result.out;
            }

            // Lists only the folder's own files (not recursive); exactly one per input means no
            // partial or temporary file was left behind.
            const auto written = out.findChildFiles (juce::File::findFiles, false, "*");
            EXPECT_EQ (written.size(), names.size()) << "no temporary is left";
            for (const auto& name : names)
            {
                const auto outName =
                    extension.isEmpty() ? name : name.upToLastOccurrenceOf (".", false, false) + extension;
                const auto bytes = bytesOf (out.getChildFile (outName));
                // Guards against an empty or truncated output. It also catches bytesOf returning
                // an empty block when the file is missing, because the load's result is not
                // checked there.
                ASSERT_GT (bytes.getSize(), 1000u) << outName;
                // The first mode keeps each output's bytes and each later mode is compared against
                // them, so "1", "2" and "alone" must all agree byte for byte.
                if (first.count (outName) == 0)
                    first[outName] = bytes;
                else
                    EXPECT_TRUE (bytes == first[outName]) << outName;
            }
        }
    }
}

TEST_F (RenderTool, AFileThatFailsInABatchLeavesTheOthersWritten)
{
    ASSERT_TRUE (writeAudio (path ("one.wav"), TestHelpers::noise (2, 3000), 44100.0));
    ASSERT_TRUE (writeAudio (path ("two.wav"), TestHelpers::noise (1, 3000), 44100.0));
    // Text under a .wav name, so opening it as audio fails.
    ASSERT_TRUE (dir.getChildFile ("broken.wav").replaceWithText ("this is not audio"));
    // sub/one.wav has the same file name as one.wav, so in a batch both would be written to
    // out/one.wav.
    ASSERT_TRUE (dir.getChildFile ("sub").createDirectory().wasOk());
    ASSERT_TRUE (writeAudio (path ("sub/one.wav"), TestHelpers::noise (1, 3000), 44100.0));
    const auto out = dir.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());

    struct Case
    {
        const char* what;
        juce::StringArray inputs;
        juce::StringArray written;
        const char* says;
    };
    // Each case lists its inputs in order, the output names expected afterwards in sorted order,
    // and a fragment of the one error message.
    const Case cases[] = {
        { "an input that is not audio",
          { path ("one.wav"), path ("broken.wav"), path ("two.wav") },
          { "one.wav", "two.wav" },
          "broken.wav' is not an audio file" },
        { "two inputs of one name",
          { path ("one.wav"), path ("sub/one.wav"), path ("two.wav") },
          { "one.wav", "two.wav" },
          "would be written to" },
        { "a missing input", { path ("gone.wav"), path ("two.wav") }, { "two.wav" }, "gone.wav' not found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray args { "-o", out.getFullPathName(), "--jobs", "2", "--tail", "0.1" };
        args.addArray (c.inputs);
        const auto result = runTool (args);

        // The run fails as a whole even though the other inputs rendered.
        EXPECT_EQ (result.exitCode, MorvaneRender::exitFailure);
        EXPECT_NE (result.err.find ("morvane-render: error: input '"), std::string::npos) << result.err;
        EXPECT_NE (result.err.find (c.says), std::string::npos) << result.err;
        // For three inputs this is "morvane-render: 3 files, 2 rendered, 1 failed\n". Because
        // endsWith is used, the summary must be the last thing on stderr, after the error line.
        const auto summary = "morvane-render: " + juce::String (c.inputs.size()) + " files, "
                             + juce::String (c.inputs.size() - 1) + " rendered, 1 failed\n";
        EXPECT_TRUE (juce::String (result.err).endsWith (summary)) << result.err;
        // One stdout line per file written and nothing else, so the summary goes to stderr only
        // when there is a failure.
        EXPECT_EQ (std::count (result.out.begin(), result.out.end(), '\n'), c.written.size()) << result.out;

        juce::StringArray found;
        for (const auto& f : out.findChildFiles (juce::File::findFiles, false, "*"))
            found.add (f.getFileName());
        // Sorts case-sensitively in ascending order, so the listing compares directly with the
        // case's already-ordered names.
        found.sort (false);
        EXPECT_EQ (found, c.written);
        // Emptied and recreated, so the next case starts from an empty folder and neither earlier
        // outputs nor a name clash with them can affect its result.
        out.deleteRecursively();
        ASSERT_TRUE (out.createDirectory().wasOk());
    }
}

TEST_F (RenderTool, ASeedRepeatsARenderWithChaos)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (2, 48000, 0.5f, 8), 48000.0));

    // Each call writes a new file in the test folder under `name` and returns its bytes; `extra`
    // carries the seed options.
    auto render = [this] (const juce::String& name, juce::StringArray extra)
    {
        juce::StringArray args { path ("in.wav"), path (name), "--preset", "Psycho Chaos FX", "--tail", "0.5" };
        args.addArray (extra);
        const auto result = runTool (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return bytesOf (dir.getChildFile (name));
    };

    const auto seeded = render ("a.wav", { "--seed", "1234" });
    EXPECT_TRUE (render ("b.wav", { "--seed", "1234" }) == seeded);
    // A neighbouring seed must give different bytes, showing the seed actually drives the chaos
    // walk.
    EXPECT_FALSE (render ("c.wav", { "--seed", "1235" }) == seeded) << "the seed reaches the walk";
    // Two unseeded renders of the same input must differ.
    EXPECT_FALSE (render ("d.wav", {}) == render ("e.wav", {})) << "without a seed, chaos is random as in a host";
}
} // namespace
