/*
 * Keeps a running peak and sum of squares over all channels, from which peak and RMS are worked
 * out on request.
 */
#include "SignalLevels.h"

void LevelMeter::add (const juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* x = audio.getReadPointer (c, start);
        for (int i = 0; i < numSamples; ++i)
        {
            const double v = x[i];
            peak = juce::jmax (peak, std::abs (v));
            sumOfSquares += v * v;
        }
    }
    count += (juce::int64) audio.getNumChannels() * numSamples;
}

SignalLevels LevelMeter::levels() const
{
    // With nothing added the divisor is 1, so both figures come out as 0 rather than 0/0.
    return { peak, std::sqrt (sumOfSquares / (double) juce::jmax ((juce::int64) 1, count)) };
}

SignalLevels measureLevels (const juce::AudioBuffer<float>& audio)
{
    LevelMeter meter;
    meter.add (audio, 0, audio.getNumSamples());
    return meter.levels();
}
