#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reading and writing the renderer's audio files. Writes go to a temporary file beside the
// target that replaces it only once complete, so an interrupted run leaves no half file.
struct LoadedAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitDepth = 0;
    juce::String error;
};

LoadedAudio readAudioFile (const juce::File& file);
juce::String writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                             int bitDepth);
