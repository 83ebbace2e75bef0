#pragma once

#include "ReducedSeries.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The lowest and highest sample of all channels over short stretches of a run, added a
// block at a time as the audio passes: what the picture of a run draws its waveform from.
class WaveformEnvelope
{
public:
    struct Range
    {
        float low = 0.0f, high = 0.0f; // both include zero, as the drawn envelope does

        void merge (const Range& other) noexcept
        {
            low = juce::jmin (low, other.low);
            high = juce::jmax (high, other.high);
        }
    };

    // At most maxCells stretches; enough for a few per pixel column of the picture.
    explicit WaveformEnvelope (int maxCells = 8192) : series (1, maxCells) {}

    void add (const juce::AudioBuffer<float>& audio, int start, int numSamples);

    juce::int64 numSamples() const noexcept { return series.samplesCovered(); }
    int stretches() const noexcept { return (int) series.cells().size(); }

    // The range over samples [start, end), widened to whole stretches.
    Range over (juce::int64 start, juce::int64 end) const { return series.over (start, end); }

private:
    ReducedSeries<Range> series;
};
