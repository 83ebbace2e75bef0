#pragma once

#include "ReducedSeries.h"

#include <array>
#include <limits>
#include <vector>

// The six band meters (gain reduction and upward gain of low, mid, high) followed over a
// render: their largest and time-weighted mean values, and a series of short frames for
// the picture of the run. The meters are read after each host block, as the editor would.
class BandMeterTrace
{
public:
    using Bands = std::array<float, 3>;

    struct Stats
    {
        Bands maxReductionDb {}, meanReductionDb {}, maxUpwardDb {}, meanUpwardDb {};
    };

    // The largest values within a frame.
    struct Frame
    {
        Bands reductionDb {}, upwardDb {};

        void merge (const Frame& other) noexcept;
    };

    // Blocks beyond numSamples (the latency tail) are ignored. Frames start frameSeconds
    // long and double in length whenever a long run would need more than maxFrames.
    BandMeterTrace (double sampleRate, juce::int64 numSamples = std::numeric_limits<juce::int64>::max(),
                    double frameSeconds = 0.01, int maxFrames = 8192);

    // The meter values after the host block that ends at endSample.
    void add (juce::int64 endSample, const Bands& reductionDb, const Bands& upwardDb);

    Stats stats() const;
    const std::vector<Frame>& frames() const noexcept { return series.cells(); }
    double frameSeconds() const noexcept { return (double) series.cellLength() / rate; }

private:
    double rate;
    juce::int64 length;
    juce::int64 lastEnd = 0;
    ReducedSeries<Frame> series;
    Stats running;
    std::array<double, 3> reductionSum {}, upwardSum {};
};
