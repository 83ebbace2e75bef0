#pragma once

#include "JsonReport.h"
#include "Progress.h"
#include "RenderOptions.h"

#include <functional>

// Runs the processor over every input of a command line, several files at once (--jobs),
// each with its own processor: read, processed at its own sample rate with the run's preset
// and parameters, measured and written a host block at a time, then drawn. Reports come
// out in input order whatever order the files finish in. A file that cannot be processed
// gets an error in its report and the others go on; an interrupt stops every job between
// host blocks and leaves no output behind for the files in progress.
struct BatchHooks
{
    ProgressDisplay* progress = nullptr;                // drawn from the calling thread
    std::function<void (const FileReport&)> onFileDone; // on the calling thread, in input order, failed files included
    std::function<bool()> shouldStop; // true once Ctrl-C was pressed; asked by every job between blocks
};

struct BatchOutcome
{
    RunSummary run;
    juce::String setupError;    // the run could not start (unusable preset, parameter or output)
    juce::String stateOutError; // the final state could not be written

    // 0 all files done, 1 some file (or the final state) failed, 2 the run could not start, 130 interrupted.
    int exitCode (int interruptedCode = 130) const;
};

BatchOutcome runBatch (const RenderOptions& options, const juce::File& workingDirectory, const BatchHooks& hooks);
