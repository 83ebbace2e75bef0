#pragma once

#include <array>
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

    struct Frame
    {
        Bands reductionDb {}, upwardDb {};
    };

    // numSamples is the programme length; blocks beyond it (the latency tail) are ignored.
    BandMeterTrace (double sampleRate, int numSamples, double frameSeconds = 0.01);

    // The meter values after the host block that ends at endSample.
    void add (int endSample, const Bands& reductionDb, const Bands& upwardDb);

    Stats stats() const;
    const std::vector<Frame>& frames() const noexcept { return frameList; }
    double frameSeconds() const noexcept { return frameLength / rate; }

private:
    double rate;
    int length;
    int frameLength;
    int lastEnd = 0;
    std::vector<Frame> frameList;
    Stats running;
    std::array<double, 3> reductionSum {}, upwardSum {};
};
