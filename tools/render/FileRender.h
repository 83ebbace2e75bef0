#pragma once

#include "BatchPlan.h"
#include "FileReport.h"

#include <functional>

// One planned input through its own processor, streamed: read a host block, process it,
// measure it before and after, write it, and draw the run at the end. Nothing but a block
// of audio, the meters' summaries and the picture's envelopes is held, so a file of any
// length costs the same memory.
struct FileHooks
{
    std::function<bool()> shouldStop;        // asked between host blocks
    std::function<void (double)> onProgress; // the share of this file done, 0 to 1
};

// Settings shared by every file: the preset first, then the parameters typed on top of it.
// Returns an error message, or an empty string.
juce::String configureProcessor (TessaryAudioProcessor& processor, const juce::File& preset,
                                 const RenderOptions& options);

// Fills the report (its error when the file fails). Returns false when stopped by
// shouldStop; the output then is not written and no partial file is left.
bool renderFile (const PlannedFile& plan, const RenderOptions& options, const juce::File& preset, FileReport& report,
                 const FileHooks& hooks);
