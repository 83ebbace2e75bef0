#pragma once

#include "HostKit.h"

#include <vector>

// A plug-in in the comparison, and the settings that make it compress the demo programme.
struct Contender
{
    juce::String name;
    HostKit::Format format;
    juce::String fileOrIdentifier; // bundle path or LV2 URI
    std::vector<std::pair<juce::String, juce::String>> settings;
    bool isOrlenta = false;
    juce::String debianPackage; // where the peers come from, for the report
};

// ORLENTA at 2x and 4x through LV2 (as the peers), ORLENTA 2x through VST3 (the format's own
// overhead), and the three peer multiband compressors.
// With an earlier build's folder, its VST3 at 2x and 4x too, named "... earlier", and this
// build's VST3 at 4x.
std::vector<Contender> sideBySideContenders (const juce::File& artefacts, const juce::File& earlierBuild = {});

// ORLENTA through LV2 with the given settings (parameter names as the host shows them).
Contender orlentaLv2 (const juce::File& artefacts, std::vector<std::pair<juce::String, juce::String>> settings);
Contender orlentaVst3 (const juce::File& artefacts, std::vector<std::pair<juce::String, juce::String>> settings);

// Loads the contender and applies its settings.
HostKit::LoadResult loadContender (HostKit::PluginHost& host, const Contender& contender, double sampleRate,
                                   int blockSize);
