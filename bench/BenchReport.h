#pragma once

#include "EditorCost.h"
#include "ProcessingCost.h"

#include <vector>

// One setting of one plug-in, measured once per round.
struct Measurement
{
    juce::String section; // "side-by-side" or "matrix"
    juce::String contender, format;
    double sampleRate = 0.0;
    int blockSize = 0;
    juce::String oversampling, mode, detectorMode, detectorType; // ORLENTA's settings; empty for the peers
    std::vector<PassResult> passes;                              // one per round, in round order

    double medianRealtimeFactor() const;
    double medianNanosecondsPerFrame() const;
};

struct BenchResults
{
    std::vector<Measurement> measurements;
    bool hasEditorCost = false;
    EditorCost editorCost;
    juce::String editorFormat;
    double editorSampleRate = 0.0;
    int editorBlockSize = 0;
    juce::StringArray notes; // plug-ins that could not be measured, and why
};

double median (std::vector<double> values);

// The cost of ORLENTA (one of its side-by-side entries) relative to a peer at the same rate and
// block size: the median over rounds of (ORLENTA's CPU time / the peer's CPU time), each
// ratio taken from passes of the same round, so slow spells of a shared machine cancel out.
double medianCostRatio (const Measurement& orlenta, const Measurement& peer);

juce::String resultsToJson (const BenchResults& results, const juce::var& runInfo);
juce::String resultsToTable (const BenchResults& results);
