#pragma once

#include "BandMeterTrace.h"
#include "Loudness.h"
#include "WaveformEnvelope.h"

#include <juce_graphics/juce_graphics.h>

// A picture of one run, so that a user sees at a glance what the processor did: the
// waveform before and after, the six band meters over time, and the loudness curves with
// the integrated levels.
struct RunPlotData
{
    juce::String title;    // the file
    juce::String subtitle; // the settings it was processed with
    double sampleRate = 48000.0;
    juce::int64 numSamples = 0; // the programme's length
    const WaveformEnvelope& input;
    const WaveformEnvelope& output;
    const BandMeterTrace& bands;
    const LoudnessMeasurement& loudnessIn;
    const LoudnessMeasurement& loudnessOut;
};

juce::Image drawRunPlot (const RunPlotData& data, int width = 1600, int height = 1000);

// Draws the picture into a PNG file, through a temporary file so that no half-written
// picture is left behind. Returns an error message, or an empty string.
juce::String writeRunPlot (const juce::File& file, const RunPlotData& data);
