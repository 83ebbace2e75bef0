#include "SignalLevels.h"

SignalLevels measureLevels (const juce::AudioBuffer<float>& audio)
{
    double peak = 0.0, sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double x = audio.getSample (c, i);
            peak = juce::jmax (peak, std::abs (x));
            sum += x * x;
        }
    return { peak, std::sqrt (sum / juce::jmax (1, audio.getNumChannels() * audio.getNumSamples())) };
}
