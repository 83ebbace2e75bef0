#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A deterministic, music-like test programme: a drum kit with sharp transients over a
// bass line, in stereo, so the renderer and the tests can run without any audio file.
namespace DemoSignal
{
// The programme a block at a time, for runs too long to hold; the blocks join into exactly
// the samples generate() returns.
class Generator
{
public:
    Generator (double sampleRate, int numChannels = 2);

    // Writes the next numSamples samples into destination, from startSample on.
    void render (juce::AudioBuffer<float>& destination, int startSample, int numSamples);

private:
    // A small linear congruential generator: the same noise on every machine and run.
    float noise() noexcept;

    double sampleRate;
    int numChannels;
    juce::int64 position = 0;
    juce::uint32 noiseState = 0x1234567u;
    double bassPhase = 0.0;
    float hatState = 0.0f;
};

// The programme's length in samples for a duration.
int lengthFor (double sampleRate, double seconds);

juce::AudioBuffer<float> generate (double sampleRate, double seconds, int numChannels = 2);
} // namespace DemoSignal
