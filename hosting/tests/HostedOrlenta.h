#pragma once

#include "HostKit.h"

#include <gtest/gtest.h>

// The built ORLENTA bundles, loaded through the framework's own VST3 and LV2 hosting, exactly
// as a DAW would load them from disk.
namespace HostedOrlenta
{
inline juce::File bundle (HostKit::Format format)
{
    const juce::File artefacts (ORLENTA_ARTEFACTS_DIR);
    return format == HostKit::Format::vst3 ? artefacts.getChildFile ("VST3/ORLENTA.vst3")
                                           : artefacts.getChildFile ("LV2/ORLENTA.lv2");
}

// One host for the whole run, owned by the test main: the LV2 format scans every installed
// bundle when it starts.
HostKit::PluginHost& host();

inline std::unique_ptr<juce::AudioPluginInstance> load (HostKit::Format format, double sampleRate = 48000.0,
                                                        int blockSize = 512)
{
    auto loaded = host().load (format, bundle (format).getFullPathName(), sampleRate, blockSize);
    EXPECT_NE (loaded.instance, nullptr) << loaded.error;
    return std::move (loaded.instance);
}

inline void set (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& value)
{
    const auto error = HostKit::setParameter (plugin, name, value);
    ASSERT_TRUE (error.isEmpty()) << error;
}

inline void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
}

// Runs the audio through the plug-in in place, in blocks of the given sizes (cycled), as a
// host's audio thread would; bypassed blocks go through the host's bypass call.
inline void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio,
                     std::initializer_list<int> blockSizes, bool bypassed = false)
{
    juce::MidiBuffer midi;
    auto size = blockSizes.begin();
    for (int start = 0; start < audio.getNumSamples();)
    {
        const int n = juce::jmin (*size, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        if (bypassed)
            plugin.processBlockBypassed (block, midi);
        else
            plugin.processBlock (block, midi);
        start += n;
        if (++size == blockSizes.end())
            size = blockSizes.begin();
    }
}

// Runs the host's message loop for a while, as a host does between its own steps.
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs a step of the host inside a message of its own queue, as a host does that drives its
// work from messages (a button's click, a command from another thread), and waits for it.
template <typename Function>
void onHostMessage (Function&& function)
{
    bool done = false;
    juce::MessageManager::callAsync ([&] {
        function();
        done = true;
    });
    for (int i = 0; i < 500 && ! done; ++i)
        pumpMessages (2);
    ASSERT_TRUE (done);
}

// A hosted format's test cases carry its name.
struct FormatName
{
    std::string operator() (const testing::TestParamInfo<HostKit::Format>& info) const
    {
        return HostKit::toString (info.param).toStdString();
    }
};
} // namespace HostedOrlenta
