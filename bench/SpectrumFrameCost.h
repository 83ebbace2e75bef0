#pragma once

#include "PluginProcessor.h"

// What one frame of the spectrum display costs on the thread that draws it: the timer's tick
// (reading the analyzers, the transform, the curves) and the paint of the strips the tick
// marked, as the open editor does thirty times a second. Measured in thread CPU time, without
// a window, so the figure leaves out the display server and the timer wake-ups and varies far
// less than the open editor's total on a shared machine.
struct SpectrumFrameCost
{
    double tickMicroseconds = 0.0;  // median per frame
    double paintMicroseconds = 0.0; // median per frame
    double repaintedPixels = 0.0;   // mean per frame, the area the ticks marked
};

SpectrumFrameCost measureSpectrumFrames (TessaryAudioProcessor& processor, const juce::AudioBuffer<float>& programme,
                                         double sampleRate, int blockSize, int frames);
