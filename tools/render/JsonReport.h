#pragma once

#include "FileReport.h"

#include <vector>

// The machine-readable form of a run: one JSON document holding every file's report, for
// scripts and CI. Levels that are minus infinity (silence) are written as null.
struct RunSummary
{
    std::vector<FileReport> files;
    juce::String presetPath;
    std::vector<std::pair<juce::String, juce::String>> parameters;
    int blockSize = 0;
    bool interrupted = false;
};

juce::var fileReportToJson (const FileReport& report);
juce::String runToJson (const RunSummary& run);
