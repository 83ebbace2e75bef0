#pragma once

#include "dsp/ChannelLanes.h"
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
//
// The split runs both channels' crossovers and high-passes in the lanes of one register
// (dsp/ChannelLanes.h): their states are taken from the filters by load() and put back by
// finishSplit(); the coefficients are read from the first channel's filters as they stand (the
// channels are always tuned together).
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

    // The filters' states in channel lanes while the split runs.
    using Section = filters::LinkwitzRiley::State<dsp::ChannelLanes>;
    Section lowMid, midHigh, lowPhase;
    dsp::ChannelLanes highPassGain[numBands] {}, highPassState[numBands] {};
    bool loaded = false;

    // This tile's harmonics and band sum: the chain's output rows (channel c, band b at lane
    // 4c + b) into the output channels.
    const float* rows = nullptr; // count rows of eight
    float* output[numChannels] {};
    LowBandHarmonics* harmonics = nullptr;
    float levelTrim = 1.0f, amount = 0.0f, drive = 1.0f, bias = 0.0f;
    int summed = 0, toSum = 0;
    // The harmonics' DC-blocking high-passes in channel lanes while the sum runs.
    dsp::ChannelLanes dcBlockGain {}, dcBlockState {};

    // The filters' states into channel lanes, once the pointers are set.
    void load() noexcept
    {
        constexpr int o = numChannels > 1 ? 1 : 0;
        const auto pair = [] (const filters::LinkwitzRiley& a, const filters::LinkwitzRiley& b) {
            return Section { dsp::channelLanes (a.state.s1, b.state.s1), dsp::channelLanes (a.state.s2, b.state.s2),
                             dsp::channelLanes (a.state.s3, b.state.s3), dsp::channelLanes (a.state.s4, b.state.s4) };
        };
        lowMid = pair (crossovers[0]->lowMid, crossovers[o]->lowMid);
        midHigh = pair (crossovers[0]->midHigh, crossovers[o]->midHigh);
        lowPhase = pair (crossovers[0]->lowPhase, crossovers[o]->lowPhase);
        for (int band = 0; band < numBands; ++band)
        {
            highPassGain[band] = dsp::channelLanes (highPasses[0][band].getGain(), highPasses[o][band].getGain());
            highPassState[band] = dsp::channelLanes (highPasses[0][band].getState(), highPasses[o][band].getState());
        }
        loaded = true;
    }

    void store() noexcept
    {
        if (! loaded)
            return;
        for (int c = 0; c < numChannels; ++c)
        {
            const auto unpair = [c] (const Section& lanes, filters::LinkwitzRiley& filter) {
                filter.state = { lanes.s1[c], lanes.s2[c], lanes.s3[c], lanes.s4[c] };
            };
            unpair (lowMid, crossovers[c]->lowMid);
            unpair (midHigh, crossovers[c]->midHigh);
            unpair (lowPhase, crossovers[c]->lowPhase);
            for (int band = 0; band < numBands; ++band)
                highPasses[c][band].setState (highPassState[band][c]);
        }
        loaded = false;
    }

    void split (int i) noexcept
    {
        const auto x = dsp::gatherChannels<numChannels> (input, i);
        dsp::ChannelLanes split[numBands];
        crossovers[0]->process (x, split[0], split[1], split[2], lowMid, midHigh, lowPhase);
        for (int band = 0; band < numBands; ++band)
        {
            const auto& b = split[band];
            const auto rectifiedLanes =
                dsp::abs (b - filters::onePoleLowPass (b, highPassGain[band], highPassState[band]));
            for (int c = 0; c < numChannels; ++c)
                bands[c][band][i] = b[c];
            for (int c = 0; c < maxChannels; ++c)
                rectified[c][band][i] = rectifiedLanes[c];
        }
    }

    // The harmonics' filter states into channel lanes, once the harmonics are set.
    void loadSum() noexcept
    {
        auto& first = harmonics->dcBlockOf (0);
        auto& second = harmonics->dcBlockOf (numChannels > 1 ? 1 : 0);
        dcBlockGain = dsp::channelLanes (first.getGain(), second.getGain());
        dcBlockState = dsp::channelLanes (first.getState(), second.getState());
    }

    // The low band's harmonics (a gentle saturation whose residual is high-passed at 5 Hz, so it
    // never carries a DC offset) and the band sum of one sample, both channels in lanes.
    void sum (int i) noexcept
    {
        const float* row = rows + 8 * i;
        constexpr int o = numChannels > 1 ? 4 : 0;
        const auto trimmed = dsp::channelLanes (row[0], row[o]) * levelTrim;
        const auto residual = (fastmath::floatTanh ((trimmed + 0.015f) * drive) - bias) / drive - trimmed;
        const auto dcBlocked = residual - filters::onePoleLowPass (residual, dcBlockGain, dcBlockState);
        const auto low = trimmed + amount * dcBlocked;
        dsp::scatterChannels<numChannels> (
            low + dsp::channelLanes (row[1], row[o + 1]) + dsp::channelLanes (row[2], row[o + 2]), output, i);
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
        store();
    }

    void finishSum() noexcept
    {
        while (summed < toSum)
            sum (summed++);
        for (int c = 0; c < numChannels; ++c)
            harmonics->dcBlockOf (c).setState (dcBlockState[c]);
    }
};
} // namespace orlenta::engine
