#pragma once

#include <juce_core/juce_core.h>

// What one run of orlenta-bench measures, and for how long.
struct BenchOptions
{
    double seconds = 5.0;        // programme length per pass in the side-by-side comparison
    double matrixSeconds = 2.0;  // programme length per pass in ORLENTA's settings grid
    double editorSeconds = 10.0; // wall time per editor measurement
    int rounds = 3;              // every figure is the median of this many interleaved passes
    bool peers = true, matrix = true;
    bool editor = false;     // only when asked: see benchUsage()
    juce::File earlierBuild; // another build's plug-in folder: its VST3 side by side as "ORLENTA ... earlier"
    juce::File outputFolder; // results.json and results.txt
    bool showHelp = false;
    juce::String error;
};

BenchOptions parseBenchOptions (const juce::StringArray& arguments);
juce::String benchUsage();
