#pragma once

#include "engine/BandDynamics.h"
#include "engine/BandSplit.h"
#include "engine/DelayRings.h"
#include "engine/DetectorChain.h"
#include "engine/DetectorLanes.h"
#include "engine/LowBandHarmonics.h"
#include "engine/ParameterSnapshot.h"

namespace orlenta::engine
{
// What the band loop reads and writes: the stages that own the state, and the parameter
// snapshot whose host-rate glides it advances (STEREO_LINK and the crossovers in the split,
// ADAPT and FF_FB_BLEND in the detectors).
struct BandLoopStages
{
    BandSplit& split;
    BandDynamics& dynamics;
    LowBandHarmonics& harmonics;
    RingSet<maxChannels * numBands>& lookaheadRing;
    ParameterSnapshot& parameters;
};

template <int numChannels>
struct BandTile;
template <int numChannels>
struct SplitStep;

// What stays the same over one chunk.
struct BandLoopSettings
{
    int numChannels = 2;
    int factor = 2; // oversampled samples per host sample
    float oversampledRate = 88200.0f;
    int lookaheadSamples = 0;     // at the oversampled rate
    bool measuringResync = false; // the bands go into the Mix Bus resync's measurement too
};

// The per-sample heart of the engine for one chunk at the oversampled rate: split the bands,
// measure and balance them, run the six detectors and gain computers sample by sample (each
// sample's gains depend on the previous sample's output through the feedback detector), apply
// the gains through the lookahead, add the low band's harmonics and sum the bands.
//
// Only the detectors and gains have to go sample by sample. The split and the feed-forward
// measurement before them and the harmonics after them feed nothing back, so the loop runs over
// tiles in passes, and their stateless arithmetic (square roots, logarithms, hyperbolic tangents)
// runs for a whole tile at once as SIMD code. Every value is computed by the same operations
// wherever a tile starts or ends and whichever loop computes it.
class BandLoop
{
public:
    // Prepares the chunk: the detectors' lanes, their coefficients and the coupling's constants.
    BandLoop (const BandLoopStages& stages, const BandLoopSettings& settings) noexcept;

    // Every tile of the oversampled block, in place (channels[0..numChannels)).
    void run (float* const* channels, int numSamples) noexcept;

    // Ends the chunk: the detectors' state is stored back, and the largest reduction and upward
    // gain per band over the chunk (dB, never negative) are returned for the meters.
    struct Meters
    {
        std::array<float, numBands> reductionDb {}, upwardDb {};
    };
    Meters finish() noexcept;

private:
    // The passes over one tile (BandLoop.cpp), in their order. The split starts with the tile's
    // glides and runs whole when the crossovers move inside the tile; otherwise it is left to run
    // sample by sample, alongside the previous tile's detector chain, and the stereo pass
    // completes it.
    template <int numChannels>
    SplitStep<numChannels> startSplit (BandTile<numChannels>& tile, float* const* channels) noexcept;
    template <int numChannels>
    void stereoPass (BandTile<numChannels>& tile) noexcept;
    template <int numChannels>
    void measurePass (const BandTile<numChannels>& tile) noexcept;
    template <int numChannels>
    void balancePass (BandTile<numChannels>& tile) noexcept;
    template <int numChannels>
    void detectorsAndGainsPass (BandTile<numChannels>& tile, SplitStep<numChannels>* nextSplit) noexcept;
    template <int numChannels>
    void harmonicsPass (BandTile<numChannels>& tile, float* const* channels) noexcept;
    // Steps of the detectors and gains pass.
    template <int numChannels>
    void pushLookahead (BandTile<numChannels>& tile) noexcept;
    template <int numChannels>
    void fillChainRows (BandTile<numChannels>& tile, const float* adaptAt, detector_chain::Lanes* bandRows,
                        detector_chain::Lanes* balanceRows, float* ramp, float* lowFloorGain) noexcept;

    template <int numChannels>
    void runTiles (float* const* channels, int numSamples) noexcept;
    AdaptiveBandDynamics& dynamicsOfLane (int laneIndex) noexcept;
    void loadChain() noexcept;
    void loadChainLane (int from, int to, int band, bool padding, float highPassGain, float highPassState) noexcept;
    void foldShared() noexcept;
    void prepareGainTimes() noexcept;

    BandLoopStages stages;
    BandLoopSettings settings;
    const ModeProfile& profile;
    const DetectorModeConstants& detectorValues;
    const DetectorMode detectorMode;
    const bool mixBus;
    const float peakWeight, powerFast, powerSlow, harmonicDrive, harmonicBias;

    // The coefficients by lane as the detectors keep them (channel c, band b is lane c * 3 + b),
    // and the chain's constants and state in its own lane order.
    detector_lanes::Coefficients<maxChannels * numBands> laneCoefficients;
    detector_lanes::Shared shared;
    detector_chain::Constants chainConstants {};
    detector_chain::State chainState {};
    float link = 0.0f, adapt = 0.0f, blend = 0.0f;
};
} // namespace orlenta::engine
