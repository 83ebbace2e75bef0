/*
 * Judges output steps against the input steps that caused them. For each sample, addInput stores
 * the largest step over the channels in a ring; checkOutput goes back by the latency to find the
 * matching stretch. Each block must pass through addInput first, then checkOutput. Both remember
 * the last sample of each channel, so a step across a block border counts too.
 */
#include "ClickWatch.h"

namespace
{
// Below this an output step is inaudible whatever the input did (-60 dBFS), and the input's
// reference is never taken as smaller than this (a fade out of silence is no click).
constexpr float audibleStep = 1.0e-3f;
constexpr float smallestReference = 1.0e-4f;
// A power of two, so that masking with ringSize - 1 wraps a position: 131072 becomes 0. At 48 kHz
// it holds about 2.7 s, which must cover latency, reach and block together.
constexpr int ringSize = 1 << 17;
} // namespace

// One last sample is kept for each of two channels, so buffers may have no more than two.
ClickWatch::ClickWatch (double rate, int latencySamples, int reachSamples, float clickThreshold)
    : sampleRate (rate)
    , latency (latencySamples)
    , reach (reachSamples)
    , threshold (clickThreshold)
    , inputSteps ((size_t) ringSize, 0.0f)
    , lastInput (2, 0.0f)
    , lastOutput (2, 0.0f)
{}

void ClickWatch::addInput (const juce::AudioBuffer<float>& input)
{
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        float step = 0.0f;
        for (int c = 0; c < input.getNumChannels(); ++c)
        {
            const float x = input.getSample (c, i);
            step = juce::jmax (step, std::abs (x - lastInput[(size_t) c]));
            lastInput[(size_t) c] = x;
        }
        inputSteps[(size_t) (inputPosition++ & (ringSize - 1))] = step;
    }
}

float ClickWatch::largestInputStep (juce::int64 from, juce::int64 to) const
{
    // Older steps are overwritten: at input position 200000 the oldest one left is 68928.
    from = juce::jmax (from, juce::jmax ((juce::int64) 0, inputPosition - ringSize));
    to = juce::jmin (to, inputPosition);
    float largest = 0.0f;
    for (auto i = from; i < to; ++i)
        largest = juce::jmax (largest, inputSteps[(size_t) (i & (ringSize - 1))]);
    return largest;
}

void ClickWatch::checkOutput (const juce::AudioBuffer<float>& output, float staticGain, bool nearJump)
{
    const int n = output.getNumSamples();
    float outputStep = 0.0f;
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
        {
            const float y = output.getSample (c, i);
            outputStep = juce::jmax (outputStep, std::abs (y - lastOutput[(size_t) c]));
            lastOutput[(size_t) c] = y;
        }

    const auto start = outputPosition - latency;
    // Advanced before the early return, so that skipped blocks do not shift later ones against the
    // input.
    outputPosition += n;
    if (start - reach < 0 || outputStep < audibleStep)
        return;

    const float reference =
        juce::jmax (smallestReference, largestInputStep (start - reach, start + n + reach) * staticGain);
    // An input step of 0.01 at gain 2 gives a reference of 0.02; an output step of 0.2 is then a
    // ratio of 10.
    const float ratio = outputStep / reference;

    if (nearJump)
    {
        ++blocksNearJumps;
        largestRatioNearJumps = juce::jmax (largestRatioNearJumps, ratio);
        return;
    }

    ++blocksChecked;
    largestCleanRatio = juce::jmax (largestCleanRatio, ratio);
    if (ratio > threshold)
    {
        if (clicks == 0)
            firstClickSeconds = (double) start / sampleRate;
        ++clicks;
    }
}
