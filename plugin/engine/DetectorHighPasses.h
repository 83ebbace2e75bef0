#pragma once

#include "dsp/InlineFilters.h"
#include "engine/EngineTypes.h"

#include <juce_core/juce_core.h>

#include <array>

namespace orlenta::engine
{
// Keeps a filter design strictly below Nyquist at very low host rates (9 kHz and below the
// mid/high range could otherwise reach it); at every usual rate this never binds.
inline float belowNyquist (float cutoffHz, double rate) noexcept
{
    return juce::jmin (cutoffHz, (float) (0.45 * rate));
}

// The one-pole high-passes in front of each band's detector, one per band and channel, at the
// detector mode's bass cut: the feed-forward side (BandSplit) and the feedback side
// (BandDynamics) each have a set.
class DetectorHighPasses
{
public:
    void prepare (double oversampledRate) noexcept;
    void reset() noexcept;

    // Per chunk: the cutoffs of the detector mode (recomputed only when they move).
    void follow (DetectorMode mode) noexcept;

    float highPass (int channel, int band, float x) noexcept
    {
        return filters[(size_t) channel][(size_t) band].highPass (x);
    }

    // The filters as lanes (channel c, band b is lane (c, b)), for a loop that runs them side by
    // side: their gains and states, and the states written back for the first lanesToStore lanes.
    void loadLanes (float* gains, float* states) const noexcept
    {
        for (int c = 0; c < maxChannels; ++c)
            for (int b = 0; b < numBands; ++b)
            {
                const auto& filter = filters[(size_t) c][(size_t) b];
                gains[lane (c, b)] = filter.getGain();
                states[lane (c, b)] = filter.getState();
            }
    }
    void storeStates (const float* states, int lanesToStore) noexcept
    {
        for (int l = 0; l < lanesToStore; ++l)
            filters[(size_t) (l / numBands)][(size_t) (l % numBands)].setState (states[l]);
    }

    float cutoffHz (int band) const noexcept { return cutoffsHz[(size_t) band]; }

    // A channel's filters, one per band, for a loop that runs them sample by sample.
    filters::OnePole* channelFilters (int channel) noexcept { return filters[(size_t) channel].data(); }

private:
    std::array<std::array<filters::OnePole, numBands>, maxChannels> filters;
    std::array<float, numBands> cutoffsHz { 30.0f, 27.0f, 27.0f };
    double rate = 1.0;
};
} // namespace orlenta::engine
