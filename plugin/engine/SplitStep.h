#pragma once

#include "dsp/InlineFilters.h"
#include "engine/EngineTypes.h"

#include <cmath>

namespace orlenta::engine
{
// The band split of one tile, a sample at a time: each channel's low, mid and high band, and the
// rectified, high-passed bands the feed-forward detectors hear (a mono chunk's channel stands for
// both). The band loop runs it on its own, or for the next tile inside the detector chain's loop,
// whose chain of dependent operations leaves most of the processor idle. It is the same code
// either way (inline, no fused multiply-adds), so the bits do not depend on which.
template <int numChannels>
struct SplitStep
{
    static constexpr int length = 64;

    filters::ThreeBandSplit* crossovers[numChannels];
    filters::OnePole* highPasses[numChannels]; // a channel's numBands filters
    const float* input[numChannels];           // from the tile's start
    float (*bands)[numBands][length];          // [numChannels]
    float (*rectified)[numBands][length];      // [maxChannels]
    int next = 0, count = 0;

    void sample (int i) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto& b = bands[c];
            crossovers[c]->process (input[c][i], b[0][i], b[1][i], b[2][i]);
            for (int band = 0; band < numBands; ++band)
                rectified[c][band][i] = std::abs (highPasses[c][band].highPass (b[band][i]));
        }
        if constexpr (numChannels == 1)
            for (int band = 0; band < numBands; ++band)
                rectified[1][band][i] = rectified[0][band][i];
    }

    // The next sample, if any is left.
    void step() noexcept
    {
        if (next < count)
            sample (next++);
    }

    void finish() noexcept
    {
        while (next < count)
            sample (next++);
    }
};
} // namespace orlenta::engine
