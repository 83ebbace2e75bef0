/*
 * Drives a processor the way a host does, and makes and measures the signals for it. Call prepare
 * before processInBlocks, which then works on the caller's buffer in place. Parameters are set and
 * read in their own units.
 */
#pragma once

#include "PluginProcessor.h"
#include "processor/ParameterIds.h"

#include <functional>
#include <vector>

namespace testing_helpers
{
// Sets a parameter in its own units, as a host or the editor would.
inline void setParameter (TessaryAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    // The host-facing setter takes a normalised 0 to 1 value, hence the conversion.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float getParameter (TessaryAudioProcessor& p, const char* id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

inline void prepare (TessaryAudioProcessor& p, double rate, int blockSize, int channels = 2)
{
    // Any channel count other than 1 means stereo. The layout is set first so that prepareToPlay
    // already sees the final channels.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    p.setBusesLayout ({ { set }, { set } });
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
}

// Runs a whole buffer through the processor in host blocks of the given sizes (cycled).
inline void processInBlocks (TessaryAudioProcessor& p, juce::AudioBuffer<float>& audio,
                             const std::vector<int>& blockSizes, bool bypassed = false)
{
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = 0; start < audio.getNumSamples();)
    {
        // Sizes 512 and 64 cut 1000 samples into 512, 64 and 424. The list must not be empty and
        // its sizes must be positive, or the loop cannot advance.
        const int length = juce::jmin (blockSizes[next++ % blockSizes.size()], audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        if (bypassed)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);
        start += length;
    }
}

// Calls sample (channel, index) for one whole channel after another, which matters to a generator
// that keeps state.
inline juce::AudioBuffer<float> makeSignal (int channels, int samples, const std::function<float (int, int)>& sample)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, sample (c, i));
    return buffer;
}

// Compares each sample with the one before, so start = 100 includes the step from 99 to 100. A
// negative end means the whole buffer.
inline float largestStep (const juce::AudioBuffer<float>& b, int channel, int start = 1, int end = -1)
{
    end = end < 0 ? b.getNumSamples() : end;
    float step = 0.0f;
    for (int i = juce::jmax (1, start); i < end; ++i)
        step = juce::jmax (step, std::abs (b.getSample (channel, i) - b.getSample (channel, i - 1)));
    return step;
}
} // namespace testing_helpers
