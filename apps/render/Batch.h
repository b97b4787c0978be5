#pragma once

#include "CommandLine.h"
#include "Tool.h"

/** Carrying out a request's renders: the outputs a batch plans, the worker
    threads that render them, and the line that counts them. */
namespace MorvaneRender
{
/** The batch form: every input into the output folder, --jobs at a time.
    Returns the process's exit code. */
int runBatch (const Request& request, Console& console);

/** The single form, as a batch of one on one worker, so that it prints and
    fails as a file of a batch does. Returns the process's exit code. */
int runSingle (const Request& request, Console& console);
} // namespace MorvaneRender
