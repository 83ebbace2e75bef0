#pragma once

#include "dsp/FloatTanh.h"
#include "engine/LowBandHarmonics.h"

#include <cmath>

namespace orlenta::engine
{
// What rides along the detector chain's loop (DetectorChain.h), a sample of each per sample of
// the chain, in the slots the chain's dependent operations leave idle:
//   - the band split of the next tile: each channel's low, mid and high band, and the
//     rectified, high-passed bands the feed-forward detectors hear (a mono chunk's channel
//     stands for both);
//   - the end of this tile: the low band's level trim and harmonics, and the sum of the bands
//     into the output, a sample as soon as the chain has computed it.
// The band loop runs the same code on its own where the chain cannot take it (the first tile's
// split, a split whose crossovers move inside the tile, the detectors' warm-up). It is the same
// inline code either way, without fused multiply-adds, so the bits do not depend on which.
template <int numChannels>
struct SplitStep
{
    static constexpr int length = 64;

    // The next tile's split.
    filters::ThreeBandSplit* crossovers[numChannels] {};
    filters::OnePole* highPasses[numChannels] {};   // a channel's numBands filters
    const float* input[numChannels] {};             // from the tile's start
    float (*bands)[numBands][length] = nullptr;     // [numChannels]
    float (*rectified)[numBands][length] = nullptr; // [maxChannels]
    int next = 0, count = 0;

    // This tile's harmonics and band sum: the chain's output rows (channel c, band b at lane
    // 4c + b) into the output channels.
    const float* rows = nullptr; // count rows of eight
    float* output[numChannels] {};
    LowBandHarmonics* harmonics = nullptr;
    float levelTrim = 1.0f, amount = 0.0f, drive = 1.0f, bias = 0.0f;
    int summed = 0, toSum = 0;

    void split (int i) noexcept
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

    // The low band's harmonics (a gentle saturation whose residual is high-passed at 5 Hz, so it
    // never carries a DC offset) and the band sum of one sample.
    void sum (int i) noexcept
    {
        const float* row = rows + 8 * i;
        for (int c = 0; c < numChannels; ++c)
        {
            const float trimmed = row[4 * c] * levelTrim;
            const float residual = (fastmath::floatTanh ((trimmed + 0.015f) * drive) - bias) / drive - trimmed;
            const float low = trimmed + amount * harmonics->dcBlock (c, residual);
            output[c][i] = low + row[4 * c + 1] + row[4 * c + 2];
        }
    }

    // Before a sample of the chain: the next tile's next sample, if any is left.
    void beforeSample() noexcept
    {
        if (next < count)
            split (next++);
    }

    // After the chain's sample i: every sample of this tile up to it, in order.
    void afterSample (int i) noexcept
    {
        while (summed <= i)
            sum (summed++);
    }

    void finishSplit() noexcept
    {
        while (next < count)
            split (next++);
    }

    void finishSum() noexcept
    {
        while (summed < toSum)
            sum (summed++);
    }
};
} // namespace orlenta::engine
