#pragma once

#include "engine/DetectorLanes.h"

#include <cstdint>

// The six detectors and gain computers, the coupling across bands and the feedback path, as
// one loop of explicit SIMD code over a tile (DetectorChain.cpp, compiled for AVX-512, AVX2 and
// the baseline instruction set, the best one the processor has picked at run time).
//
// Each sample's gains depend on the previous sample's output through the feedback detectors, so
// the loop is a chain of dependent operations from one output to the next; everything in it is
// kept in registers for the whole run of samples, in float, with the logarithms and
// exponentials as short polynomials (dsp/VectorMath-inl.h). The feed-forward detectors do not
// depend on the output: they ride along in the same loop and fill the slots the chain leaves
// idle, and so does the band split of the next tile (SplitStep.h), a sample of it per sample of
// the chain. The arithmetic is the lane step of DetectorLanes.h, with the constants that change
// only per chunk (or per host sample while ADAPT or the blend glide) folded beforehand.
//
// Lanes: channel c, band b is lane c * 4 + b; lanes 3 and 7 only pad. A channel's bands then sit
// in one 128-bit block, so the coupling's average across bands stays inside a block, and the
// stereo partner of a lane is the same lane of the other block. A mono chunk runs its channel on
// both halves (same inputs, same state), so its stereo value is its own.

namespace orlenta::engine::detector_chain
{
inline constexpr int width = 8;
inline constexpr int bandSlots = 4;
constexpr int chainLane (int channel, int band) noexcept { return channel * bandSlots + band; }

struct alignas (32) Lanes
{
    float at[width];
};

// What stays the same over a run of samples.
struct Constants
{
    // Per lane.
    Lanes ffWindow, fbWindow, ffPeakWeight, fbPeakWeight, ffAttack, ffRelease, fbAttack, fbRelease;
    Lanes referenceWarmup, referenceRise, referenceFall, activityRise, activityFall, gainAttack, gainRelease;
    Lanes couplingWeight, resyncStartDb, highPassGain;
    Lanes meterFloorDb; // the low band's meter floor on its lanes, far below any gain elsewhere

    // Shared by the lanes: the gain computer's values from the profile, ADAPT and the blend.
    float blendShape, anchorOffset, thresholdOffset, levelLift, halfKnee, kneeFactor, slope;
    float upwardOffset, upwardFactor, maxUpward, lowestTarget, highestTarget;
    float stereoPeakWeight; // the stereo detector value, between the channels' RMS and peak
    float warmupLength;
};

// The chain's state between runs.
struct State
{
    Lanes ffMeanSquare, fbMeanSquare, ffLevelDb, fbLevelDb, detectorLevelDb, referenceLevelDb, gainDb, activity;
    Lanes highPassState, feedbackLevel; // the feedback high-passes, and what the detectors hear next
    Lanes appliedDb, largestReductionDb, largestUpwardDb;
    std::int32_t warmupRemaining = 0;
    bool primed = true;
};

// One tile's inputs and outputs, a row of lanes per oversampled sample.
struct Tile
{
    const Lanes* ffInput;      // the feed-forward detectors' inputs (rectified, high-passed, linked)
    const Lanes* balanceDb;    // the spectral balance per band, already limited
    const Lanes* bands;        // the bands out of the lookahead
    const float* link;         // STEREO_LINK
    const float* ramp;         // the Mix Bus resync ramp (1 when none)
    const float* lowFloorGain; // the low band's gain floor, linear
    Lanes* outputs;            // the bands with their gains applied
};

using detector_lanes::LevelShape;
} // namespace orlenta::engine::detector_chain

namespace orlenta::engine
{
template <int numChannels>
struct SplitStep;
}

namespace orlenta::engine::detector_chain
{
// Samples [begin, end) of the tile; with a split, a sample of it per sample of the chain (the
// caller finishes what is left of it).
void run (LevelShape shape, bool mixBus, const Constants& constants, State& state, const Tile& tile, int begin, int end,
          SplitStep<2>* split = nullptr) noexcept;
void run (LevelShape shape, bool mixBus, const Constants& constants, State& state, const Tile& tile, int begin, int end,
          SplitStep<1>* split) noexcept;

// The instruction set the chain runs with here ("AVX3", "AVX2", "EMU128", ...).
const char* targetName() noexcept;
} // namespace orlenta::engine::detector_chain
