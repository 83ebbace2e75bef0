/*
 * Folds meter readings taken at block ends into maxima, length-weighted sums and a series of
 * frames. Each add covers the samples since the previous one, so calls must come in rising order
 * of endSample; stats can be asked for at any point.
 */
#include "BandMeterTrace.h"

#include <algorithm>
#include <cmath>

void BandMeterTrace::Frame::merge (const Frame& other) noexcept
{
    for (size_t b = 0; b < 3; ++b)
    {
        reductionDb[b] = std::max (reductionDb[b], other.reductionDb[b]);
        upwardDb[b] = std::max (upwardDb[b], other.upwardDb[b]);
    }
}

BandMeterTrace::BandMeterTrace (double sampleRate, juce::int64 numSamples, double frameSeconds, int maxFrames)
    : rate (std::max (1.0, sampleRate))
    , length (std::max ((juce::int64) 0, numSamples))
    , series (std::max ((juce::int64) 1, (juce::int64) std::llround (frameSeconds * rate)), maxFrames)
{}

void BandMeterTrace::add (juce::int64 endSample, const Bands& reductionDb, const Bands& upwardDb)
{
    const auto start = lastEnd;
    const auto end = std::min (endSample, length);
    // Skips repeated positions and the part past length: with length 1000, a block from 900 to
    // 1100 weighs 100.
    if (end <= start)
        return;
    lastEnd = end;

    // A block's meter value stands for every sample of the block: the mean is weighted by
    // block length, so the host block size does not change it.
    const auto weight = (double) (end - start);
    for (size_t b = 0; b < 3; ++b)
    {
        running.maxReductionDb[b] = std::max (running.maxReductionDb[b], reductionDb[b]);
        running.maxUpwardDb[b] = std::max (running.maxUpwardDb[b], upwardDb[b]);
        reductionSum[b] += weight * reductionDb[b];
        upwardSum[b] += weight * upwardDb[b];
    }
    series.add (start, end, { reductionDb, upwardDb });
}

BandMeterTrace::Stats BandMeterTrace::stats() const
{
    auto result = running;
    for (size_t b = 0; b < 3; ++b)
    {
        // Divides by the samples covered so far, giving 0 before the first block.
        result.meanReductionDb[b] = lastEnd > 0 ? (float) (reductionSum[b] / (double) lastEnd) : 0.0f;
        result.meanUpwardDb[b] = lastEnd > 0 ? (float) (upwardSum[b] / (double) lastEnd) : 0.0f;
    }
    return result;
}
