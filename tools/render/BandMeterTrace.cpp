#include "BandMeterTrace.h"

#include <algorithm>
#include <cmath>

BandMeterTrace::BandMeterTrace (double sampleRate, int numSamples, double frameSeconds)
    : rate (std::max (1.0, sampleRate))
    , length (std::max (0, numSamples))
    , frameLength (std::max (1, (int) std::lround (frameSeconds * rate)))
{
    frameList.resize ((size_t) ((length + frameLength - 1) / frameLength));
}

void BandMeterTrace::add (int endSample, const Bands& reductionDb, const Bands& upwardDb)
{
    const int start = lastEnd;
    const int end = std::min (endSample, length);
    if (end <= start)
        return;
    lastEnd = end;

    // A block's meter value stands for every sample of the block: the mean is weighted by
    // block length, so the host block size does not change it.
    const double weight = end - start;
    for (size_t b = 0; b < 3; ++b)
    {
        running.maxReductionDb[b] = std::max (running.maxReductionDb[b], reductionDb[b]);
        running.maxUpwardDb[b] = std::max (running.maxUpwardDb[b], upwardDb[b]);
        reductionSum[b] += weight * reductionDb[b];
        upwardSum[b] += weight * upwardDb[b];
    }

    for (int f = start / frameLength; f <= (end - 1) / frameLength; ++f)
    {
        auto& frame = frameList[(size_t) f];
        for (size_t b = 0; b < 3; ++b)
        {
            frame.reductionDb[b] = std::max (frame.reductionDb[b], reductionDb[b]);
            frame.upwardDb[b] = std::max (frame.upwardDb[b], upwardDb[b]);
        }
    }
}

BandMeterTrace::Stats BandMeterTrace::stats() const
{
    auto result = running;
    for (size_t b = 0; b < 3; ++b)
    {
        result.meanReductionDb[b] = lastEnd > 0 ? (float) (reductionSum[b] / lastEnd) : 0.0f;
        result.meanUpwardDb[b] = lastEnd > 0 ? (float) (upwardSum[b] / lastEnd) : 0.0f;
    }
    return result;
}
