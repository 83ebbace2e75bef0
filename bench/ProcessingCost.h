#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// One timed pass of a programme through a hosted plug-in: the CPU time of the calling thread
// spent inside the process calls only, so copying audio around does not count.
struct PassResult
{
    double cpuSeconds = 0.0;
    double audioSeconds = 0.0;
    double sampleRate = 0.0;
    double inputRmsDb = 0.0, outputRmsDb = 0.0;     // a compressor without make-up lowers the level,
    double inputCrestDb = 0.0, outputCrestDb = 0.0; // and often the peak to RMS ratio
    juce::String error;

    double realtimeFactor() const { return cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0; }
    // CPU nanoseconds per sample frame (one sample of each channel).
    double nanosecondsPerFrame() const { return 1.0e9 * cpuSeconds / juce::jmax (1.0, audioSeconds * sampleRate); }
};

using Settings = std::vector<std::pair<juce::String, juce::String>>;

// Prepares the plug-in for the programme's rate and the block size, applies the settings, lets
// it settle on a short stretch of the programme, then times the whole programme in blocks of
// that size. The settings come after preparing because a hosted LV2 plug-in is instantiated
// anew by prepareToPlay, from a state that holds only the values its ports have already seen.
PassResult measurePass (juce::AudioPluginInstance& plugin, const Settings& settings,
                        const juce::AudioBuffer<float>& programme, double sampleRate, int blockSize);
