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

// A bare X server (Xvfb without a window manager) has never heard of the window manager's
// atoms, and the framework's windows then fail on an atom of 0 when they are created. Naming
// the atoms creates them for the life of the server: call before the framework opens the display.
void createWindowManagerAtoms();

// Works on any processor: a hosted plug-in, or ORLENTA's own processor in this process.
EditorCost measureEditorCost (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& programme,
                              double sampleRate, int blockSize, double seconds);
