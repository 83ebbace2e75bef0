#pragma once

#include "engine/BandLoop.h"
#include "helpers/EngineRig.h"

#include <memory>

namespace testing_helpers
{
// The band loop over stages of the test's own, at the oversampled rate, without the engine
// around it (no oversampler, tone stages or output stage). Set its parameters on `values`
// before a chunk. Its stages belong to the rig, so a test may start them in a
// state of its choosing. Each chunk is set up as the engine's oversampled section sets it up:
// the crossovers where their glides stand, the low band's floor, a waiting Mix Bus resync
// measured from the first chunk (programme from its first sample) over 10 ms of host samples.
struct BandLoopRig
{
    explicit BandLoopRig (std::initializer_list<std::pair<const char*, float>> settings, double hostRate = 48000.0,
                          int oversamplingFactor = 2)
        : factor (oversamplingFactor)
        , oversampledRate (hostRate * oversamplingFactor)
        , lookaheadSamples ((int) std::round (hostRate * 0.0015) * oversamplingFactor)
    {
        for (const auto& [id, value] : settings)
            values.set (id, value);
        parameters.read();
        parameters.setSmootherRamps (hostRate);
        parameters.jumpSmoothersToTargets();

        split.prepare (oversampledRate);
        dynamics.prepare (oversampledRate);
        harmonics.prepare (oversampledRate);
        dynamics.setFloorTarget (parameters.modeIndex);
        dynamics.restartMixBusResync (parameters.detectorMode, false);
    }

    // One oversampled chunk through the band loop, in place: the chunk's meters.
    orlenta::engine::BandLoop::Meters run (juce::AudioBuffer<float>& chunk)
    {
        using namespace orlenta::engine;
        parameters.read();
        const auto [lowMid, midHigh] = parameters.currentCrossoverCutoffs();
        split.setCrossovers (lowMid, midHigh);
        dynamics.setFloorTarget (parameters.modeIndex);
        const bool mixBus = parameters.detectorMode == DetectorMode::mixBus;
        if (mixBus && dynamics.mixBusResyncWaiting() && dynamics.resyncSamplesLeft() == 0)
            dynamics.beginResyncMeasurement ((int) std::round (0.01 * oversampledRate / factor));
        const bool measuring = mixBus && dynamics.resyncSamplesLeft() > 0;

        BandLoopSettings settings;
        settings.numChannels = chunk.getNumChannels();
        settings.factor = factor;
        settings.oversampledRate = (float) oversampledRate;
        settings.lookaheadSamples = lookaheadSamples;
        settings.measuringResync = measuring;

        BandLoop loop ({ split, dynamics, harmonics, *lookaheadRing, parameters }, settings);
        float* channels[2] = { chunk.getWritePointer (0), chunk.getWritePointer (chunk.getNumChannels() > 1 ? 1 : 0) };
        loop.run (channels, chunk.getNumSamples());
        const auto meters = loop.finish();
        if (measuring)
            dynamics.finishResyncChunk (chunk.getNumSamples() / factor);
        return meters;
    }

    const int factor;
    const double oversampledRate;
    const int lookaheadSamples;

    ParameterFixture values;
    orlenta::engine::ParameterSnapshot parameters { values.handles() };
    orlenta::engine::BandSplit split;
    orlenta::engine::BandDynamics dynamics;
    orlenta::engine::LowBandHarmonics harmonics;
    using LookaheadRing = orlenta::engine::RingSet<orlenta::engine::maxChannels * orlenta::engine::numBands>;
    std::unique_ptr<LookaheadRing> lookaheadRing = std::make_unique<LookaheadRing>();
};
} // namespace testing_helpers
