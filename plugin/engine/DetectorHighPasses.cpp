/*
 * Designs the filters at the cutoffs last stored, then retunes a band on both channels only when
 * the detector mode moves its cutoff. prepare has to run before follow, whose cap comes from the
 * stored rate.
 */
#include "engine/DetectorHighPasses.h"

namespace orlenta::engine
{
void DetectorHighPasses::prepare (double oversampledRate) noexcept
{
    rate = juce::jmax (1.0, oversampledRate);
    for (auto& channel : filters)
        for (size_t band = 0; band < (size_t) numBands; ++band)
        {
            channel[band].prepare (oversampledRate);
            channel[band].setCutoffFrequency (belowNyquist (cutoffsHz[band], oversampledRate));
        }
}

void DetectorHighPasses::reset() noexcept
{
    for (auto& channel : filters)
        for (auto& filter : channel)
            filter.reset();
}

void DetectorHighPasses::follow (DetectorMode mode) noexcept
{
    const auto& constants = detectorModeConstants (mode);
    const float targets[numBands] = { constants.lowBandHighPassHz, constants.upperBandsHighPassHz,
                                      constants.upperBandsHighPassHz };

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        // A cutoff within 0.1 Hz of the stored one counts as unchanged, so a steady mode costs no
        // redesign; a move from 30 to 27 Hz passes.
        if (std::abs (targets[band] - cutoffsHz[band]) <= 0.1f)
            continue;

        cutoffsHz[band] = targets[band];
        for (auto& channel : filters)
            channel[band].setCutoffFrequency (juce::jmin (targets[band], (float) (0.45 * rate)));
    }
}
} // namespace orlenta::engine
