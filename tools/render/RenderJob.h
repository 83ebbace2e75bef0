#pragma once

#include "PluginProcessor.h"

#include <array>
#include <functional>

// Runs the processor in-process over a whole buffer, the way a host would, and keeps the
// figures users ask about first.
struct RenderReport
{
    int latencySamples = 0;
    double inputPeakDb = -120.0, inputRmsDb = -120.0, outputPeakDb = -120.0, outputRmsDb = -120.0;
    std::array<float, 3> maxGainReductionDb {}, maxUpwardGainDb {};
    float autoGainCorrectionDb = 0.0f; // applied at the end of the render; 0 with AUTO_GAIN off
};

// Applies "ID=value" settings in parameter units (choice texts and on/off accepted).
// Returns an error message, or an empty string when every setting was valid; on error no
// parameter is changed.
juce::String applyParameterSettings (TessaryAudioProcessor& processor,
                                     const std::vector<std::pair<juce::String, juce::String>>& settings);

// Called after every host block with the samples processed so far (the latency tail
// included) and their total; returning false stops the render early.
using RenderObserver = std::function<bool (const TessaryAudioProcessor&, int samplesDone, int samplesTotal)>;

// Processes input (mono or stereo) at the given rate and block size; the result is trimmed
// by the reported latency so it lines up with the input sample for sample. A render stopped
// by the observer returns an empty buffer.
juce::AudioBuffer<float> renderThrough (TessaryAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                        double sampleRate, int blockSize, RenderReport& report,
                                        const RenderObserver& observer = {});

juce::String formatReport (const RenderReport& report);
