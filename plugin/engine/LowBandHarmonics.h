#pragma once

#include "dsp/InlineFilters.h"
#include "engine/DetectorHighPasses.h"
#include "engine/EngineTypes.h"

#include <array>

namespace orlenta::engine
{
// The low band's harmonics: a gentle saturation of the low band whose residual (what the curve
// adds) is high-passed at 5 Hz, so it never carries a DC offset, and mixed back in. The band
// loop's last pass computes the curve; this is the state it keeps.
class LowBandHarmonics
{
public:
    void prepare (double oversampledRate) noexcept
    {
        for (auto& filter : lowBandDcBlock)
        {
            filter.prepare (oversampledRate);
            filter.setCutoffFrequency (belowNyquist (5.0f, oversampledRate));
        }
    }

    void reset() noexcept
    {
        for (auto& filter : lowBandDcBlock)
            filter.reset();
    }

    // A channel's DC block (a high-pass), for a loop that runs the channels side by side in lanes.
    filters::OnePole& dcBlockOf (int channel) noexcept { return lowBandDcBlock[(size_t) channel]; }

private:
    std::array<filters::OnePole, maxChannels> lowBandDcBlock;
};
} // namespace orlenta::engine
