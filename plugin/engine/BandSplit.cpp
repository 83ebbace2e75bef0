/*
 * Splits each channel into three bands and measures how loud they are. The requested crossover
 * frequencies are stored as given, while the filters get them limited against the stored rate, so
 * prepare has to come before setCrossovers. Each measurement first overwrites a second filter set
 * with the live one.
 */
#include "engine/BandSplit.h"

namespace orlenta::engine
{
void BandSplit::prepare (double oversampledRate) noexcept
{
    rate = juce::jmax (1.0, oversampledRate);
    for (auto& split : crossover)
        split.prepare (oversampledRate);
    detectorHighPass.prepare (oversampledRate);
}

void BandSplit::reset() noexcept
{
    for (auto& split : crossover)
        split.reset();
    detectorHighPass.reset();
}

void BandSplit::setCrossovers (float lowMidHz, float midHighHz) noexcept
{
    appliedLowMidHz = lowMidHz;
    appliedMidHighHz = midHighHz;

    const float low = belowNyquist (lowMidHz, rate);
    const float high = belowNyquist (midHighHz, rate);
    for (auto& split : crossover)
    {
        split.lowMid.setCutoffFrequency (low);
        split.midHigh.setCutoffFrequency (high);
        // The low band takes on the upper crossover's phase too, which keeps it aligned with mid
        // and high when they are summed.
        split.lowPhase.setCutoffFrequency (high);
    }
}

std::array<float, numBands> BandSplit::measureBandLevels (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    resyncCrossover = crossover;

    const int numChannels = (int) block.getNumChannels();
    const int numSamples = (int) block.getNumSamples();
    double sums[numBands] {};

    for (int c = 0; c < numChannels; ++c)
    {
        const auto ch = (size_t) c;
        const float* x = block.getChannelPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            float low = 0.0f, mid = 0.0f, high = 0.0f;
            resyncCrossover[ch].process (x[i], low, mid, high);
            sums[0] += (double) low * low;
            sums[1] += (double) mid * mid;
            sums[2] += (double) high * high;
        }
    }

    std::array<float, numBands> rms {};
    // One mean covers all channels: a sum of 2.0 over 2 channels of 4 samples gives sqrt (2 / 8) =
    // 0.5. An empty block divides by 1 and yields 0.
    for (size_t b = 0; b < (size_t) numBands; ++b)
        rms[b] = (float) std::sqrt (sums[b] / juce::jmax (1, numSamples * numChannels));
    return rms;
}
} // namespace orlenta::engine
