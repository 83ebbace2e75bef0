#pragma once

#include "dsp/InlineFilters.h"
#include "engine/DetectorHighPasses.h"
#include "engine/EngineTypes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace orlenta::engine
{
// The crossover network: each channel split into low, mid and high (phase-aligned Linkwitz-Riley
// sections that sum flat), and the high-passes in front of the feed-forward detectors.
class BandSplit
{
public:
    // Coefficients for the oversampled rate; every state cleared.
    void prepare (double oversampledRate) noexcept;
    void reset() noexcept;

    // Sets the crossovers to a pair of frequencies (already within their limits).
    void setCrossovers (float lowMidHz, float midHighHz) noexcept;

    // Follows a crossover glide, once per host sample: the coefficients change only when a
    // frequency has moved by more than 0.05 Hz, and once more when the glide has ended, so the
    // crossovers always come to rest exactly at their targets.
    void followCrossovers (float lowMidHz, float midHighHz, bool glideEnded) noexcept
    {
        if (wouldFollow (lowMidHz, midHighHz, glideEnded))
            setCrossovers (lowMidHz, midHighHz);
    }

    // Whether followCrossovers would change the coefficients.
    bool wouldFollow (float lowMidHz, float midHighHz, bool glideEnded) const noexcept
    {
        const bool moved =
            std::abs (lowMidHz - appliedLowMidHz) > 0.05f || std::abs (midHighHz - appliedMidHighHz) > 0.05f;
        const bool landed = glideEnded && (lowMidHz != appliedLowMidHz || midHighHz != appliedMidHighHz);
        return moved || landed;
    }

    std::pair<float, float> appliedCrossovers() const noexcept { return { appliedLowMidHz, appliedMidHighHz }; }

    // The oversampled rate of the last prepare.
    double preparedRate() const noexcept { return rate; }

    void split (int channel, float x, float& low, float& mid, float& high) noexcept
    {
        crossover[(size_t) channel].process (x, low, mid, high);
    }

    // A channel's crossovers, for a loop that splits sample by sample (SplitStep.h).
    filters::ThreeBandSplit& crossoverOf (int channel) noexcept { return crossover[(size_t) channel]; }

    DetectorHighPasses detectorHighPass;

private:
    std::array<filters::ThreeBandSplit, maxChannels> crossover;
    double rate = 1.0;
    float appliedLowMidHz = 180.0f, appliedMidHighHz = 3000.0f;
};
} // namespace orlenta::engine
