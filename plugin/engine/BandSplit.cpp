/*
 * Tunes every channel's crossover filters to one shared pair of frequencies, limited by the rate
 * from prepare, which therefore comes first.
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
    // Kept as requested, before belowNyquist, because wouldFollow compares requests: a limited
    // frequency still counts as landed.
    appliedLowMidHz = lowMidHz;
    appliedMidHighHz = midHighHz;

    const float low = belowNyquist (lowMidHz, rate);
    const float high = belowNyquist (midHighHz, rate);
    for (auto& split : crossover)
    {
        split.lowMid.setCutoffFrequency (low);
        split.midHigh.setCutoffFrequency (high);
        // Shares midHigh's cutoff so the low band's phase turns with the other two; otherwise the
        // sum isn't flat.
        split.lowPhase.setCutoffFrequency (high);
    }
}
} // namespace orlenta::engine
