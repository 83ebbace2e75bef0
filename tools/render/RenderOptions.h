#pragma once

#include "AudioFiles.h"

#include <optional>
#include <vector>

// What one run of orlenta-render was asked to do.
struct RenderOptions
{
    juce::StringArray inputs; // files and folders; empty: the demo signal
    juce::String outputPath;  // a file or a folder; empty: report only
    juce::String suffix;      // added to output names in a folder
    bool overwriteInputs = false;
    juce::String presetPath;   // a .oltapreset or state blob applied before the parameters
    juce::String stateOutPath; // where the run's final state is written
    std::vector<std::pair<juce::String, juce::String>> parameters; // id, value as typed
    juce::String plotPath;                                         // a PNG file, or a folder for several inputs
    bool json = false;                                             // reports as one JSON document on stdout
    bool selfCheck = false;
    int blockSize = 512;
    double demoRate = 48000.0;
    double demoSeconds = 12.0;
    int bitDepth = 0;                   // 0: the input's depth (32-bit float for the demo)
    std::optional<OutputFormat> format; // none: each input's own, FLAC for lossy inputs
    int jobs = 0;                       // files processed at once; 0: one per processor core
    bool showHelp = false;
    bool showVersion = false;
};

struct ParsedOptions
{
    RenderOptions options;
    juce::String error; // empty when the command line was understood
};

ParsedOptions parseRenderOptions (const juce::StringArray& arguments);
juce::String renderUsage();
juce::String renderVersion(); // the --version line

// What the renderer prints for a command line it cannot use: one line naming the mistake and
// where to read more, not the whole usage.
juce::String commandLineErrorLine (const juce::String& error);
