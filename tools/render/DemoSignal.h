#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A deterministic, music-like test programme: a drum kit with sharp transients over a
// bass line, in stereo, so the renderer and the tests can run without any audio file.
namespace DemoSignal
{
juce::AudioBuffer<float> generate (double sampleRate, double seconds, int numChannels = 2);
}
