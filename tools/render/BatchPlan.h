#pragma once

#include "RenderOptions.h"

#include <vector>

// What a command line asks of each input, decided before any audio is processed: the
// files a folder holds, where each output and picture goes, in which format and bit depth,
// and which inputs cannot be processed at all (missing, unreadable, would overwrite an
// input or a read-only file, or share an output with another). Each input's header is read
// here, so a damaged or unsupported file is named before the work starts.
struct PlannedFile
{
    juce::File input;  // File() for the demo signal
    juce::File output; // File() when only a report is wanted
    juce::File plot;
    juce::String inputFormat;                      // "WAV", "MP3", ...; "demo" for the demo signal
    OutputFormat outputFormat = OutputFormat::wav; // also stated in the report when nothing is written
    int bitDepth = 0;                              // of the output
    juce::String error;                            // non-empty: this input is not processed
};

struct BatchPlan
{
    std::vector<PlannedFile> files;
    juce::String error; // the run cannot start: an unusable output or plot path, or one nobody can write into
};

BatchPlan planBatch (const RenderOptions& options, const juce::File& workingDirectory);
