#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What an open editor costs the host: CPU time of everything in the process except the audio
// thread (the message thread with the spectrum and meter timers, and any thread the plug-in
// starts), per second of wall time, with audio running in real time, editor closed and open.
struct EditorCost
{
    double closedCpuPerSecond = 0.0;
    double openCpuPerSecond = 0.0;
    double audioCpuPerSecond = 0.0; // the audio thread, for scale
    int editorWidth = 0, editorHeight = 0;
    juce::String error;

    double editorCpuPerSecond() const { return openCpuPerSecond - closedCpuPerSecond; }
};

EditorCost measureEditorCost (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& programme,
                              double sampleRate, int blockSize, double seconds);
