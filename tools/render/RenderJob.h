#pragma once

#include "PluginProcessor.h"

#include <array>
#include <functional>

// Runs the processor in-process over a stream or a buffer, the way a host would, and keeps the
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

// Called after every host block with the input samples processed so far (the latency tail
// after the programme is not counted); returning false stops the render.
using RenderObserver = std::function<bool (const TessaryAudioProcessor&, juce::int64 programmeSamplesDone)>;

// Where a render's audio comes from and goes, a block at a time.
struct RenderStream
{
    // Fills the block's channels from sample 0 with up to maxFrames frames of input and
    // returns how many it gave: fewer than asked only at the end; -1 when the input failed.
    std::function<int (juce::AudioBuffer<float>& block, int maxFrames)> read;

    // Takes frames [start, start + count) of the block, the output lined up with the input
    // (the latency removed). Returning false stops the render.
    std::function<bool (const juce::AudioBuffer<float>& block, int start, int count)> write;
};

enum class RenderEnd
{
    finished,
    stopped, // by the observer or the writer
    failed   // the input could not be read
};

// Processes a mono or stereo stream at the given rate and host block size: the input, then
// as much silence as the reported latency, so that the output comes out as long as the
// input and lined up with it sample for sample. Only a block of each is held, whatever
// the length.
RenderEnd renderStream (TessaryAudioProcessor& processor, double sampleRate, int numChannels, int blockSize,
                        const RenderStream& stream, RenderReport& report, const RenderObserver& observer = {});

// The same over a whole buffer. A render stopped by the observer returns an empty buffer.
juce::AudioBuffer<float> renderThrough (TessaryAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                        double sampleRate, int blockSize, RenderReport& report,
                                        const RenderObserver& observer = {});

juce::String formatReport (const RenderReport& report);
