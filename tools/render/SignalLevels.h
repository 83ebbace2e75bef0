#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Peak and RMS over every channel of a buffer, the two figures the renderer's report and the
// benchmark's settings check both quote.
struct SignalLevels
{
    double peak = 0.0, rms = 0.0;

    double peakDb() const { return toDb (peak); }
    double rmsDb() const { return toDb (rms); }
    // Peak over RMS; 0 dB for silence, which has no crest to speak of.
    double crestDb() const { return peak > 0.0 && rms > 0.0 ? toDb (peak / rms) : 0.0; }

    // Levels at or below -120 dB read as -120: nothing quieter matters to these reports.
    static double toDb (double gain) { return gain > 1.0e-6 ? 20.0 * std::log10 (gain) : -120.0; }
};

// The same figures gathered a block at a time, for audio that is never held whole.
class LevelMeter
{
public:
    void add (const juce::AudioBuffer<float>& audio, int start, int numSamples);
    SignalLevels levels() const;

private:
    double peak = 0.0, sumOfSquares = 0.0;
    juce::int64 count = 0; // samples over all channels
};

SignalLevels measureLevels (const juce::AudioBuffer<float>& audio);
