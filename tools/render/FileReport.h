#pragma once

#include "BandMeterTrace.h"
#include "Loudness.h"
#include "RenderJob.h"

// Everything the renderer tells about one processed file: where it came from and went,
// loudness and peaks before and after, and what each band did over time.
struct FileReport
{
    juce::String source;     // the input file's full path, or a description of the demo signal
    juce::File output, plot; // stay empty when none was written
    juce::String error;      // non-empty: this file was not processed

    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numSamples = 0;
    juce::String inputFormat;  // "WAV", "FLAC", "MP3", ...; "demo" for the demo signal
    juce::String outputFormat; // the format written, or that would be with -o
    int bitDepth = 0;          // of the output

    RenderReport render;
    LoudnessMeasurement loudnessIn, loudnessOut;
    BandMeterTrace::Stats bands;

    double crestFactorInDb() const noexcept { return render.inputPeakDb - render.inputRmsDb; }
    double crestFactorOutDb() const noexcept { return render.outputPeakDb - render.outputRmsDb; }
};

// The report as text for a terminal.
juce::String formatFileReport (const FileReport& report);
