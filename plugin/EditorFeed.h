#pragma once

#include "AnalyzerFifo.h"
#include "processor/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

// Everything the editor reads of the processor, and nothing more: the processor and its
// parameters (for attachments, presets and the info popup), and what the audio thread publishes
// without locks. The processor implements it; the editor includes this header, never the
// engine's.
//
// Published by the audio thread:
//   bandGainReductionDb, bandUpwardGainDb  per band (low, mid, high), dB, never negative: the
//                                          meters; written once per chunk
//   processedChunkCount                    the editor's heartbeat: counts chunks that ran the
//                                          oversampled section
//   inputAnalyzer, outputAnalyzer          the spectrum's audio, at analysisSampleRate
class EditorFeed
{
public:
    virtual ~EditorFeed() = default;

    virtual juce::AudioProcessor& getProcessor() noexcept = 0;
    virtual juce::AudioProcessorValueTreeState& getParameterTree() noexcept = 0;

    AnalyzerFifo inputAnalyzer, outputAnalyzer;
    std::atomic<double> analysisSampleRate { 44100.0 };
    std::array<std::atomic<float>, 3> bandGainReductionDb {};
    std::array<std::atomic<float>, 3> bandUpwardGainDb {};
    std::atomic<std::uint64_t> processedChunkCount { 0 };

    // The crossover frequencies as the parameters hold them (Hz), read without locks.
    float lowMidHz() const noexcept { return lowMidHzValue != nullptr ? lowMidHzValue->load() : 180.0f; }
    float midHighHz() const noexcept { return midHighHzValue != nullptr ? midHighHzValue->load() : 3000.0f; }

protected:
    void takeCrossoverHandles (juce::AudioProcessorValueTreeState& parameters)
    {
        lowMidHzValue = parameters.getRawParameterValue (ParameterIds::lowMidHz);
        midHighHzValue = parameters.getRawParameterValue (ParameterIds::midHighHz);
    }

private:
    const std::atomic<float>* lowMidHzValue = nullptr;
    const std::atomic<float>* midHighHzValue = nullptr;
};
