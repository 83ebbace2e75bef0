#include "DemoSignal.h"

#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

float envelope (double t, double attack, double decay)
{
    if (t < 0.0)
        return 0.0f;
    const double rise = attack > 0.0 ? juce::jmin (1.0, t / attack) : 1.0;
    return (float) (rise * std::exp (-t / decay));
}
} // namespace

namespace DemoSignal
{
Generator::Generator (double rate, int channels) : sampleRate (rate), numChannels (juce::jlimit (1, 2, channels)) {}

float Generator::noise() noexcept
{
    noiseState = noiseState * 1664525u + 1013904223u;
    return (float) ((double) (noiseState >> 8) / 8388608.0 - 1.0);
}

void Generator::render (juce::AudioBuffer<float>& out, int startSample, int numSamples)
{
    const double bpm = 112.0;
    const double beat = 60.0 / bpm;
    const double bar = 4.0 * beat;
    // A two-bar bass riff in semitones above E1 (41.2 Hz), one note per eighth.
    const int riff[16] = { 0, 0, 12, 0, 3, 0, 5, 7, 0, 0, 12, 0, 10, 7, 5, 3 };

    for (int n = startSample; n < startSample + numSamples; ++n)
    {
        const double t = (double) position++ / sampleRate;
        const double inBar = std::fmod (t, bar);
        const double inBeat = std::fmod (t, beat);
        const int barIndex = (int) (t / bar);
        // The arrangement breathes: a quieter passage every fourth bar, so upward gain has work.
        const float section = barIndex % 4 == 3 ? 0.25f : 1.0f;

        // Kick on beats 1 and 3, with a pitch drop for the click and the body.
        float kick = 0.0f;
        for (double hit : { 0.0, 2.0 * beat, 2.5 * beat })
        {
            const double k = inBar - hit;
            if (k >= 0.0 && k < 0.5)
            {
                const double f = 45.0 + 110.0 * std::exp (-k / 0.03);
                kick += (float) std::sin (2.0 * pi * f * k) * envelope (k, 0.001, 0.16);
            }
        }

        // Snare on 2 and 4: a tone plus noise.
        float snare = 0.0f;
        for (double hit : { beat, 3.0 * beat })
        {
            const double s = inBar - hit;
            if (s >= 0.0 && s < 0.4)
                snare += (0.5f * (float) std::sin (2.0 * pi * 190.0 * s) + 0.8f * noise()) * envelope (s, 0.0005, 0.07);
        }

        // Closed hats on every eighth: high-passed noise.
        const double h = std::fmod (inBeat, beat / 2.0);
        const float white = noise();
        hatState += 0.35f * (white - hatState);
        const float hat = (white - hatState) * envelope (h, 0.0002, 0.025) * 0.35f;

        // Bass: a saw-ish tone per eighth note with a short decay.
        const int eighth = (int) (std::fmod (t, 2.0 * bar) / (beat / 2.0)) % 16;
        const double frequency = 41.2 * std::pow (2.0, riff[eighth] / 12.0);
        bassPhase = std::fmod (bassPhase + frequency / sampleRate, 1.0);
        const double noteTime = std::fmod (t, beat / 2.0);
        const float bass = (float) (std::sin (2.0 * pi * bassPhase) + 0.3 * std::sin (4.0 * pi * bassPhase)
                                    + 0.12 * std::sin (6.0 * pi * bassPhase))
                           * envelope (noteTime, 0.004, 0.35);

        const float drums = 0.55f * kick + 0.35f * snare + hat;
        const float mono = section * (drums + 0.32f * bass);
        if (numChannels == 1)
        {
            out.setSample (0, n, 0.7f * mono);
        }
        else
        {
            // Hats a little left, snare a little right, so the stereo link has something to do.
            out.setSample (0, n, 0.7f * section * (0.55f * kick + 0.30f * snare + 1.2f * hat + 0.32f * bass));
            out.setSample (1, n, 0.7f * section * (0.55f * kick + 0.40f * snare + 0.8f * hat + 0.32f * bass));
        }
    }
}

int lengthFor (double sampleRate, double seconds) { return juce::jmax (1, (int) std::round (sampleRate * seconds)); }

juce::AudioBuffer<float> generate (double sampleRate, double seconds, int numChannels)
{
    Generator generator (sampleRate, numChannels);
    juce::AudioBuffer<float> out (juce::jlimit (1, 2, numChannels), lengthFor (sampleRate, seconds));
    generator.render (out, 0, out.getNumSamples());
    return out;
}
} // namespace DemoSignal
