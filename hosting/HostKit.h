#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loads plug-ins the way a DAW does, through the framework's VST3 and LV2 hosting, for the
// host tests and the benchmarks. Nothing here links the plug-in's own code.
namespace HostKit
{
enum class Format
{
    vst3,
    lv2
};

juce::String toString (Format format);

struct LoadResult
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

// Owns the formats; instances may outlive it only for LV2 (they share its world), so keep
// one for the life of the program.
class PluginHost
{
public:
    PluginHost();

    // A VST3 bundle path, or an LV2 plug-in URI or bundle path.
    LoadResult load (Format format, const juce::String& fileOrIdentifier, double sampleRate, int blockSize);

private:
    juce::AudioPluginFormatManager formats;
};

// The hosted LV2 format also scans ~/.lv2, where an installed copy of a plug-in would take the
// place of the build under test (same URI). Call before the first PluginHost: it points HOME
// at an empty folder of its own for this process.
void isolateFromUserPlugins();

// A hosted parameter by the identifier its format reports, by its LV2 port symbol, or by name.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& key);

// Sets a parameter from a value in its own units: a number (an LV2 port value, or in the
// plug-in's own units through its text conversion), a choice text, or on/off. Returns an
// error text, empty on success.
juce::String setParameter (juce::AudioPluginInstance& instance, const juce::String& key, const juce::String& value);

// CPU time used so far by the calling thread and by the whole process, in seconds.
double threadCpuSeconds();
double processCpuSeconds();
} // namespace HostKit
