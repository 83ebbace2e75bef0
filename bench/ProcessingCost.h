#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// One timed pass of a programme through a hosted plug-in: the CPU time of the calling thread
// spent inside the process calls only, so copying audio around does not count.
struct PassResult
{
    double cpuSeconds = 0.0;
    double audioSeconds = 0.0;
    double sampleRate = 0.0;
    double inputCrestDb = 0.0;  // peak to RMS of what went in and of what came out: a
    double outputCrestDb = 0.0; // compressor at work lowers it
    juce::String error;

    double realtimeFactor() const { return cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0; }
    // CPU nanoseconds per sample frame (one sample of each channel).
    double nanosecondsPerFrame() const { return 1.0e9 * cpuSeconds / juce::jmax (1.0, audioSeconds * sampleRate); }
};

// Prepares the plug-in for the programme's rate and the block size, lets it settle on a short
// stretch of the programme, then times the whole programme in blocks of that size.
PassResult measurePass (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& programme,
                        double sampleRate, int blockSize);

double crestFactorDb (const juce::AudioBuffer<float>& audio);
