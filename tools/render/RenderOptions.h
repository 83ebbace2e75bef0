#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What one run of orlenta-render was asked to do.
struct RenderOptions
{
    juce::StringArray inputs;                                // empty: render the demo signal
    juce::String outputPath;                                 // empty: report only
    std::vector<std::pair<juce::String, juce::String>> parameters; // id, value as typed
    int blockSize = 512;
    double demoRate = 48000.0;
    double demoSeconds = 12.0;
    int bitDepth = 0; // 0: the input's depth (32-bit float for the demo)
    bool showHelp = false;
};

struct ParsedOptions
{
    RenderOptions options;
    juce::String error; // empty when the command line was understood
};

ParsedOptions parseRenderOptions (const juce::StringArray& arguments);
juce::String renderUsage();
