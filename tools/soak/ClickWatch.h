#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Finds clicks in a long run: output sample-to-sample steps far larger than the input's own
// steps at the same place in the programme. The input is looked at around the moment the
// output block was fed in (the reported latency earlier), a few milliseconds either side for
// the oversampling filters and the lookahead, and scaled by the static INPUT and OUTPUT gains.
// What is left between the two is the engine's own gain (compression, upward gain, make-up,
// auto gain) plus the harmonics of the tone stages: a bounded factor, which a click exceeds.
class ClickWatch
{
public:
    ClickWatch (double sampleRate, int latencySamples, int reachSamples, float threshold);

    // Every input block, before it is processed (the buffer still holds the input).
    void addInput (const juce::AudioBuffer<float>& input);

    // The same block after processing. `staticGain` is the largest INPUT times OUTPUT gain of
    // the last moments; `nearJump` marks blocks right after a preset load or another jump.
    void checkOutput (const juce::AudioBuffer<float>& output, float staticGain, bool nearJump);

    juce::int64 clicks = 0, blocksChecked = 0, blocksNearJumps = 0;
    float largestCleanRatio = 0.0f, largestRatioNearJumps = 0.0f;
    double firstClickSeconds = -1.0;

private:
    float largestInputStep (juce::int64 from, juce::int64 to) const;

    double sampleRate;
    int latency, reach;
    float threshold;
    std::vector<float> inputSteps; // ring, one step per sample (largest over the channels)
    std::vector<float> lastInput, lastOutput;
    juce::int64 inputPosition = 0, outputPosition = 0;
};
