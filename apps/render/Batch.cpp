#include "Batch.h"

#include "Messages.h"
#include "Paths.h"
#include "ProgressDisplay.h"
#include "RenderJob.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace MorvaneRender
{
namespace
{
    /** One file of a batch: its own request, and once rendered, what the
        user is told about it. */
    struct BatchFile
    {
        Request request;
        /** Set when the file is refused before it is rendered. */
        juce::String problem;
        std::string out, err;
        bool failed = false;
    };

    /** Where a batch puts an input: the output folder, the input's name,
        the extension asked for or the input's own. */
    juce::String batchOutputPath (const Request& request, const juce::String& inputPath)
    {
        const auto name =
            juce::File::createFileWithoutCheckingPath ("/" + inputPath.fromLastOccurrenceOf ("/", false, false));
        const auto extension = request.outFormat.value_or (name.getFileExtension());
        auto folder = request.outputDir;
        while (folder.length() > 1 && folder.endsWithChar ('/'))
            folder = folder.dropLastCharacters (1);
        return (folder == "/" ? juce::String() : folder) + "/" + name.getFileNameWithoutExtension() + extension;
    }

    /** The requests of a batch: every input into the output folder. Two
        inputs that would write the same output are refused here, before
        either renders. */
    std::vector<BatchFile> planBatch (const Request& request)
    {
        std::vector<BatchFile> files;
        std::map<juce::String, juce::String> outputs; // output path -> the input that has it
        for (const auto& input : request.inputPaths)
        {
            BatchFile file { request, {}, {}, {}, false };
            file.request.inputPath = input;
            file.request.outputPath = batchOutputPath (request, input);
            file.request.inputPaths.clear();

            const auto [taken, isNew] = outputs.emplace (file.request.outputPath, input);
            if (! isNew)
                file.problem = "input " + quoted (input) + " would be written to " + quoted (file.request.outputPath)
                               + ", as input " + quoted (taken->second) + " is";
            files.push_back (std::move (file));
        }
        return files;
    }

    /** Renders `files` with `numWorkers` workers, each file by its own
        processor, so that a file comes out the same whichever worker renders
        it and beside whichever others. A file that fails leaves no output;
        the others go on. Each file's lines are printed together once it is
        done. Returns how many failed. */
    juce::int64 renderFiles (std::vector<BatchFile>& files, int numWorkers, const Request& request, Console& console)
    {
        numWorkers = std::max (1, std::min (numWorkers, static_cast<int> (files.size())));
        ProgressDisplay display (
            console.err, console.progress && ! request.quiet, numWorkers, static_cast<int> (files.size()));
        std::atomic<size_t> next { 0 };

        auto work = [&] (int worker)
        {
            for (auto index = next.fetch_add (1); index < files.size(); index = next.fetch_add (1))
            {
                auto& file = files[index];
                std::ostringstream out, err;
                Console own { out, err, false };
                double audioSeconds = 0.0;

                display.begin (worker,
                               juce::File::createFileWithoutCheckingPath (file.request.outputPath).getFileName());
                if (file.problem.isNotEmpty())
                {
                    file.failed = true;
                    refuse (own, file.problem);
                }
                else
                {
                    RenderSummary summary;
                    const auto result = renderFile (file.request, own, display.slot (worker), summary);
                    if (result.failed())
                    {
                        file.failed = true;
                        refuse (own, result.getErrorMessage());
                    }
                    else
                    {
                        audioSeconds = summary.audioSeconds;
                        if (! request.quiet)
                            reportWritten (out, file.request.outputPath, summary);
                    }
                }
                display.end (worker, audioSeconds);

                display.print (
                    [&]
                    {
                        console.err << err.str() << std::flush;
                        console.out << out.str() << std::flush;
                    });
            }
        };

        std::vector<std::thread> workers;
        for (int i = 1; i < numWorkers; ++i)
            workers.emplace_back (work, i);
        work (0);
        for (auto& worker : workers)
            worker.join();

        return std::count_if (files.begin(), files.end(), [] (const auto& f) { return f.failed; });
    }
} // namespace

int runBatch (const Request& request, Console& console)
{
    const auto folder = fileFromArgument ("output folder", request.outputDir);
    if (const auto* problem = std::get_if<juce::String> (&folder))
        return refuse (console, *problem);
    if (! std::get<juce::File> (folder).isDirectory())
        return refuse (console, "output folder " + quoted (request.outputDir) + " does not exist");

    auto files = planBatch (request);
    const auto cores = static_cast<int> (std::max (1u, std::thread::hardware_concurrency()));
    const auto numFailed = renderFiles (files, request.jobs.value_or (cores), request, console);

    const auto total = static_cast<juce::int64> (files.size());
    const auto summary = "morvane-render: " + juce::String (total) + (total == 1 ? " file, " : " files, ")
                         + juce::String (total - numFailed) + " rendered, " + juce::String (numFailed) + " failed";
    if (numFailed > 0)
        console.err << summary << std::endl;
    else if (! request.quiet)
        console.out << summary << std::endl;
    return numFailed > 0 ? exitFailure : exitSuccess;
}

int runSingle (const Request& request, Console& console)
{
    std::vector<BatchFile> single { BatchFile { request, {}, {}, {}, false } };
    return renderFiles (single, 1, request, console) > 0 ? exitFailure : exitSuccess;
}
} // namespace MorvaneRender
