#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A sine of the given level (dBFS peak) for each segment of (seconds, dBFS), on every
// channel, as the broadcast loudness test signals are built.
inline juce::AudioBuffer<float> steppedTone (double rate, int channels, double frequency,
                                             const std::vector<std::pair<double, double>>& segments, double phase = 0.0)
{
    const double pi = juce::MathConstants<double>::pi;
    int total = 0;
    for (const auto& [seconds, level] : segments)
        total += (int) std::llround (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, total);
    int start = 0;
    for (const auto& [seconds, level] : segments)
    {
        // A two-term recurrence keeps minutes of tone cheap to make.
        const double amplitude = std::pow (10.0, level / 20.0), w = 2.0 * pi * frequency / rate;
        const int length = (int) std::llround (seconds * rate);
        double previous = std::sin (w * (start - 1) + phase), current = std::sin (w * start + phase);
        for (int i = start; i < start + length; ++i)
        {
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, (float) (amplitude * current));
            const double next = 2.0 * std::cos (w) * current - previous;
            previous = current;
            current = next;
        }
        start += length;
    }
    return buffer;
}
